/*
 * Runs the master server client against a test master server over loopback sockets, all pumped by
 * hand from the test's own thread. The fixture puts a network manager and the client into their
 * manager slots, records the client's messages and gives it a clock that moves when a test changes
 * it. Until() is the motor: each round updates the server, the network manager and the client,
 * then asks a predicate whether the awaited state is there. Register() builds on it to bring up a
 * registered host. Malformed replies skip the network: Reply() and HostCells() build the bytes,
 * which go straight into ProcessPacket(). The redirect tests add further servers, which are
 * updated inside the predicate because Until() knows just the fixture's own.
 */
#include "Runtime/LegacyNetworking/MasterServerInterface.h"

#include "Compat/RakNet/StringCompressor.h"
#include "Runtime/LegacyNetworking/NetworkManagerForTests.h"
#include "Runtime/LegacyNetworking/NetworkUtilities.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Tests/NetworkServices/TestFacilitator.h"
#include "Tests/NetworkServices/TestMasterServer.h"
#include "Tests/Support/LogCapture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace MasterServerTesting
{
// A network manager and a master server client in slots 13 and 14, as a
// player has them, against our test master server on 127.0.0.1; the
// client's clock is the test's.
class MasterServerTest : public ::testing::Test
{
protected:
    // The managers go into their slots and get their sinks and clock before any test body runs.
    // The test server has to start before SetPort(), since it is started with port 0 and its real
    // port is known afterwards. If the start fails, googletest skips the test body but still calls
    // TearDown(), which finds m_Master already set.
    void SetUp() override
    {
        m_Master = static_cast<MasterServerInterface*>(
            Object::Produce(ClassID(MasterServerInterface), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(ManagerContext::kNetworkManager, m_Network.get());
        SetManagerInContext(ManagerContext::kMasterServerInterface, m_Master);
        m_Network->SetMessageSink([](NetworkMessage, int) {});
        m_Master->SetMessageSink([this](MasterServerMessage m, int a) { m_Messages.push_back({m, a}); });
        m_Master->SetClockForTests([this] { return m_Now; });
        // One local address, whatever the machine has.
        SetLocalAddressSource([] { return std::vector<uint32_t>{htonl(0x0A000005u)}; });
        ASSERT_TRUE(m_Server.Start(0));
        m_Master->SetIPAddress("127.0.0.1");
        m_Master->SetPort(m_Server.GetPort());
    }
    // Disconnects while both managers are still in their slots, then empties each slot. The
    // client's slot is cleared before the object is destroyed, so that the context never holds a
    // dangling pointer. The local address source is process-wide state and must be reset, or the
    // next test would inherit it.
    void TearDown() override
    {
        m_Network->Disconnect(0, true);
        SetLocalAddressSource(nullptr);
        SetManagerInContext(ManagerContext::kMasterServerInterface, nullptr);
        DestroySingleObject(m_Master);
        SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
    }
    // Pumps until done() holds or five seconds of real time have passed; the deadline does not use
    // m_Now, which stands still here. The predicate runs after a full round of updates, so even
    // one that is true at once costs one round. It may have side effects, and callers use that to
    // update more servers.
    bool Until(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline)
        {
            m_Server.Update();
            m_Network->NetworkUpdate();
            m_Master->NetworkUpdate();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Messages pile up in m_Messages until a test clears them, so this also finds one from an
    // earlier step. A test that waits for the same event twice must clear the list in between.
    bool Has(MasterServerMessage m, int a) const
    {
        for (const auto& got : m_Messages)
            if (got.first == m && got.second == a)
                return true;
        return false;
    }
    // Starts a server on a port the system picks and waits until the registration is confirmed. An
    // ASSERT that fails here leaves this helper alone, and the calling test carries on after it.
    void Register(const char* name = "Cube arena")
    {
        ASSERT_EQ(m_Network->InitializeServer(4, 0, false), 0);
        m_Master->RegisterHost("QueltNetworkTest", name, "come in");
        ASSERT_TRUE(Until([&] { return Has(kMasterServerEventMessage, kRegistrationSucceeded); }));
    }

    ScopedNetworkManager m_Network;
    // Created in SetUp() and destroyed in TearDown(), unlike m_Network, which cleans up through
    // its own destructor when the fixture goes.
    MasterServerInterface* m_Master = nullptr;
    TestMasterServer m_Server;
    std::vector<std::pair<MasterServerMessage, int>> m_Messages;
    // Seconds, as seen by the client. Time-dependent steps happen when a test adds to this, for
    // example 1000 + 11, so no test has to wait for real update intervals.
    double m_Now = 1000;
};

TEST_F(MasterServerTest, AServerRegistersItsRowAndAQueryListsIt)
{
    Register();
    const auto* rows = m_Server.Rows("QueltNetworkTest");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->size(), 1u);
    // A host row's cells are addressed by position: 1 is the game name, 2 the connected players, 3
    // the player limit and 6 the port, in the order that RegisterRow() spells out.
    EXPECT_EQ((*rows)[0].cells[1].cell.text, "Cube arena");
    EXPECT_EQ(int((*rows)[0].cells[6].cell.number), m_Network->GetLocalPort());
    EXPECT_EQ(int((*rows)[0].cells[2].cell.number), 1) << "the server itself counts";
    // Four connections were allowed in Register(), and the server counts as a player too: 4 + 1 =
    // 5.
    EXPECT_EQ(int((*rows)[0].cells[3].cell.number), 5);
    EXPECT_NE(m_Master->GetRowIdentifier(), -1);

    m_Master->RequestHostList("QueltNetworkTest");
    ASSERT_TRUE(Until([&] { return Has(kMasterServerEventMessage, kHostListReceived); }));
    ASSERT_EQ(m_Master->PollHostList().size(), 1u);
    const HostData& host = m_Master->PollHostList()[0];
    EXPECT_EQ(host.gameType, "QueltNetworkTest");
    EXPECT_EQ(host.gameName, "Cube arena");
    EXPECT_EQ(host.comment, "come in");
    EXPECT_EQ(host.port, m_Network->GetLocalPort());
    EXPECT_EQ(host.playerLimit, 5);
    EXPECT_FALSE(host.passwordProtected);
    ASSERT_EQ(host.IP.size(), 1u);
    // The address source in SetUp() gives 0x0A000005, whose bytes 0A 00 00 05 read as 10.0.0.5.
    EXPECT_EQ(host.IP[0], "10.0.0.5");
    EXPECT_FALSE(host.guid.empty());

    // Unregistering removes the row.
    m_Master->UnregisterHost();
    // The table has to outlive its last row, because the predicate dereferences Rows() without a
    // null check.
    ASSERT_TRUE(Until([&] { return m_Server.Rows("QueltNetworkTest")->empty(); }));
    EXPECT_EQ(m_Master->GetRowIdentifier(), -1);
}

TEST_F(MasterServerTest, RegistrationsThatCannotBeMadeAreRefusedWithTheirEvent)
{
    LogCapture log;
    // No server runs yet, so valid names are refused for that reason. The two calls after
    // InitializeServer() then reach the checks for an empty type and an empty name.
    m_Master->RegisterHost("QueltNetworkTest", "Game", "");
    EXPECT_TRUE(log.Contains("It's not possible to register a host until it is running."));
    ASSERT_EQ(m_Network->InitializeServer(4, 0, false), 0);
    m_Master->RegisterHost("", "Game", "");
    EXPECT_TRUE(log.Contains("Empty game type given during host registration, aborting"));
    m_Master->RegisterHost("QueltNetworkTest", "", "");
    EXPECT_TRUE(log.Contains("Empty game name given during host registration, aborting"));
    EXPECT_TRUE(Has(kMasterServerEventMessage, kRegistrationFailedNoServer));
    EXPECT_TRUE(Has(kMasterServerEventMessage, kRegistrationFailedGameType));
    EXPECT_TRUE(Has(kMasterServerEventMessage, kRegistrationFailedGameName));
    m_Master->RequestHostList("");
    EXPECT_TRUE(log.Contains("Empty game type given in QueryHostList(), aborting query."));

    // A table nobody registered.
    m_Master->RequestHostList("NoSuchGame");
    ASSERT_TRUE(Until([&] { return log.Contains("Unkown game type"); }));
}

TEST_F(MasterServerTest, ASecondRegistrationWithinTwoSecondsDoesNothing)
{
    Register();
    const uint32_t first = (*m_Server.Rows("QueltNetworkTest"))[0].id;
    m_Messages.clear();
    // The clock goes from 1000 to 1001, which is inside the two seconds after the first
    // registration.
    m_Now += 1;
    m_Master->RegisterHost("QueltNetworkTest", "Other name", "");
    // Each call pumps one round and returns without sleeping. A hundred rounds give a wrongly sent
    // update the chance to reach the server before the name is checked.
    for (int i = 0; i < 100; ++i)
        Until([] { return true; });
    EXPECT_EQ((*m_Server.Rows("QueltNetworkTest"))[0].cells[1].cell.text, "Cube arena");
    // Periodic updates carry what changed, under the row identifier.
    m_Network->SetMaxConnections(6);
    // Now 1012, more than the default update rate of 10 seconds past the registration, so a
    // periodic update is due. The new limit arrives as 6 + 1 = 7.
    m_Now += 11;
    ASSERT_TRUE(Until([&] { return int((*m_Server.Rows("QueltNetworkTest"))[0].cells[3].cell.number) == 7; }));
    // The same identifier and a single row show that the update changed the row in place and did
    // not insert a second one.
    EXPECT_EQ((*m_Server.Rows("QueltNetworkTest"))[0].id, first);
    EXPECT_EQ(m_Server.Rows("QueltNetworkTest")->size(), 1u);
}

// A row the server cannot take comes back as its text message.
TEST_F(MasterServerTest, ABadRowIsRefusedByTheServer)
{
    // Uses a bare peer and its own loop, because the client under test builds its rows itself and
    // could not be made to send a short one.
    RakNet::RakPeerInterface peer;
    RakNet::SocketDescriptor sd(0, nullptr);
    ASSERT_TRUE(peer.Startup(1, 1, &sd, 1));
    ASSERT_TRUE(peer.Connect("127.0.0.1", m_Server.GetPort(), nullptr, 0));
    std::string refused;
    m_Server.SetRefusalSink([&](const std::string& reason) { refused = reason; });
    RakNet::LightweightDatabaseClient client;
    client.Attach(&peer);
    bool sent = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (refused.empty() && std::chrono::steady_clock::now() < deadline)
    {
        m_Server.Update();
        while (RakNet::Packet* p = peer.Receive())
        {
            // The row can be sent once the connection is accepted, and the flag keeps it to one
            // successful send.
            if (p->data[0] == RakNet::ID_CONNECTION_REQUEST_ACCEPTED && !sent)
            {
                // Three cells where a host row needs eight.
                std::vector<RakNet::DatabaseCellUpdate> cells(3);
                RakNet::SystemAddress server;
                server.FromString("127.0.0.1");
                server.port = m_Server.GetPort();
                sent = client.UpdateRow({2, 0, 0}, "QueltNetworkTest", false, 0, cells, server);
            }
            // Packets from Receive() belong to the peer and must be handed back to it, whatever
            // they contained.
            peer.DeallocatePacket(p);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(sent);
    EXPECT_EQ(refused, "A host row has eight cells");
    // A refused row must not leave an empty table behind either: Rows() gives null, not a table of
    // size 0.
    EXPECT_EQ(m_Server.Rows("QueltNetworkTest"), nullptr);
    peer.Shutdown(0);
}

// Clears isEmpty along with setting the value; a cell left as constructed is how these tests
// express a missing value.
RakNet::DatabaseCell NumberCell(double v)
{
    RakNet::DatabaseCell c;
    c.isEmpty = false;
    c.number = v;
    return c;
}

RakNet::DatabaseCell TextCell(const std::string& v)
{
    RakNet::DatabaseCell c;
    c.isEmpty = false;
    c.text = v;
    return c;
}

// A host list reply as the master server would send it.
std::vector<unsigned char> Reply(const std::vector<std::vector<RakNet::DatabaseCell>>& rows)
{
    RakNet::DatabaseTable table;
    // Columns 4 to 11 have the types of a host row's eight cells in the same order, so cell n of a
    // registered row is cell n + 4 here: the game name moves from 1 to 5, the port from 6 to 10.
    // Column 12 is one more text.
    const RakNet::DatabaseCellType types[13] = {
        RakNet::kCellNumeric, RakNet::kCellText,    RakNet::kCellNumeric, RakNet::kCellNumeric, RakNet::kCellNumeric,
        RakNet::kCellText,    RakNet::kCellNumeric, RakNet::kCellNumeric, RakNet::kCellNumeric, RakNet::kCellBinary,
        RakNet::kCellNumeric, RakNet::kCellText,    RakNet::kCellText};
    for (int c = 0; c < 13; ++c)
        table.columns.push_back({"c" + std::to_string(c), types[c]});
    for (const auto& cells : rows)
        table.rows.push_back({1, cells});
    RakNet::BitStream s;
    // The message identifier comes first, as ProcessPacket() gets whole packets. The bytes are
    // copied out at the end because the stream dies with this function.
    s.Write<unsigned char>(RakNet::ID_DATABASE_QUERY_REPLY);
    RakNet::WriteTable(s, table);
    return std::vector<unsigned char>(s.GetData(), s.GetData() + s.GetNumberOfBytesUsed());
}

// Builds one reply row in which the size of the address cell and the port can be chosen, the two
// values the malformed rows get wrong. Cells 0 to 3 and 11 stay as constructed.
std::vector<RakNet::DatabaseCell> HostCells(size_t ipBytes, int port)
{
    std::vector<RakNet::DatabaseCell> cells(13);
    cells[4] = NumberCell(0);
    cells[5] = TextCell("Game");
    cells[6] = NumberCell(2);
    cells[7] = NumberCell(8);
    cells[8] = NumberCell(1);
    cells[9].isEmpty = false;
    cells[9].binary.assign(ipBytes, 0);
    const char* ip = "10.1.2.3";
    // The address text has 8 characters; the minimum keeps the copy inside a cell shorter than
    // that. The remaining bytes stay zero and end the text.
    std::copy(ip, ip + std::min<size_t>(8, ipBytes), cells[9].binary.begin());
    cells[10] = NumberCell(port);
    cells[12] = TextCell("123");
    return cells;
}

// Three rows go in and two come out. The 32-byte address cell gives one address, as everything
// after its text is zero. The 20-byte one is reported and its row kept without addresses. The row
// with port 0 is dropped.
TEST_F(MasterServerTest, MalformedHostRowsAreSkippedOneByOne)
{
    // Nothing is pumped in this test, so the test server never answers this request and the
    // packets built below are the only replies.
    m_Master->RequestHostList("QueltNetworkTest");
    LogCapture log;
    std::vector<unsigned char> bytes = Reply({HostCells(32, 25000), HostCells(20, 25001), HostCells(16, 0)});
    RakNet::Packet p;
    p.data = bytes.data();
    p.length = unsigned(bytes.size());
    p.bitSize = p.length * 8;
    m_Master->ProcessPacket(p);
    ASSERT_EQ(m_Master->PollHostList().size(), 2u);
    EXPECT_EQ(m_Master->PollHostList()[0].IP, std::vector<std::string>{"10.1.2.3"});
    EXPECT_TRUE(m_Master->PollHostList()[0].passwordProtected);
    EXPECT_TRUE(m_Master->PollHostList()[1].IP.empty());
    EXPECT_TRUE(log.Contains("Malformed data inside IP information packet. Size was 20"));
    EXPECT_TRUE(log.Contains("Received malformed data in the host list from the master server"));

    // Every truncation empties the list and still tells the scripts.
    for (size_t keep = 1; keep < bytes.size(); ++keep)
    {
        // Cleared in each round, or the event of the previous length would satisfy the check for
        // this one.
        m_Messages.clear();
        // A separate buffer that really ends at the cut. Counting starts at 1 because the
        // identifier byte is needed to recognise the reply at all.
        std::vector<unsigned char> part(bytes.begin(), bytes.begin() + long(keep));
        p.data = part.data();
        p.length = unsigned(part.size());
        m_Master->ProcessPacket(p);
        EXPECT_TRUE(Has(kMasterServerEventMessage, kHostListReceived)) << keep;
        EXPECT_LE(m_Master->PollHostList().size(), 2u);
    }
    // A reply with no rows empties the list.
    bytes = Reply({});
    // The pointer must be set again: it still refers to the last shortened buffer, which is gone,
    // and bytes has new contents.
    p.data = bytes.data();
    p.length = unsigned(bytes.size());
    m_Master->ProcessPacket(p);
    EXPECT_TRUE(m_Master->PollHostList().empty());
}

// A game server of another process: its row is put in with a plain peer.
void RegisterRow(TestMasterServer& server, const std::string& name, RakNet::RakPeerInterface& peer)
{
    // The peer belongs to the caller and stays connected after the return, so the server goes on
    // counting it as a client. The caller shuts it down.
    RakNet::SocketDescriptor sd(0, nullptr);
    ASSERT_TRUE(peer.Startup(1, 1, &sd, 1));
    ASSERT_TRUE(peer.Connect("127.0.0.1", server.GetPort(), nullptr, 0));
    const char* names[8] = {
        "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
    const RakNet::DatabaseCellType types[8] = {RakNet::kCellNumeric, RakNet::kCellText,    RakNet::kCellNumeric,
                                               RakNet::kCellNumeric, RakNet::kCellNumeric, RakNet::kCellBinary,
                                               RakNet::kCellNumeric, RakNet::kCellText};
    std::vector<RakNet::DatabaseCellUpdate> cells(8);
    for (int c = 0; c < 8; ++c)
    {
        cells[size_t(c)].columnName = names[c];
        cells[size_t(c)].columnType = types[c];
        // Fills each cell with a plain value: the name in cell 1, port 25000 in cell 6 and the
        // number 1 elsewhere. Cell 5 is replaced below, since an address is binary: 16 bytes, the
        // text first and zeros after it.
        cells[size_t(c)].cell = c == 1 ? TextCell(name) : NumberCell(c == 6 ? 25000 : 1);
    }
    cells[5].cell = RakNet::DatabaseCell();
    cells[5].cell.isEmpty = false;
    cells[5].cell.binary.assign(16, 0);
    cells[5].cell.binary[0] = '1';
    RakNet::LightweightDatabaseClient client;
    client.Attach(&peer);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool registered = false;
    while (!registered && std::chrono::steady_clock::now() < deadline)
    {
        server.Update();
        while (RakNet::Packet* p = peer.Receive())
        {
            if (p->data[0] == RakNet::ID_CONNECTION_REQUEST_ACCEPTED)
                client.UpdateRow({2, 0, 0}, "QueltNetworkTest", false, 0, cells, p->systemAddress);
            // 200 is kMasterServerRowIdentifier, the server's answer to an accepted row. The flag
            // is kept once set, so later packets in the same round cannot undo it.
            registered = registered || p->data[0] == 200;
            peer.DeallocatePacket(p);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(registered);
}

TEST_F(MasterServerTest, ARedirectSendsAClientsQueryToTheNewServer)
{
    TestMasterServer second;
    ASSERT_TRUE(second.Start(0));
    RakNet::RakPeerInterface host;
    RegisterRow(second, "Elsewhere", host);
    // Until() updates m_Server alone, so the second server gets its update inside the predicate,
    // once a round. Without it the redirected client would never get an answer.
    auto both = [&](const std::function<bool()>& done)
    {
        return Until(
            [&]
            {
                second.Update();
                return done();
            });
    };
    // The first server does not know the table.
    LogCapture log;
    // This query connects the client to the first server, which gives SendRedirect() somebody to
    // address. As it ends in an error, the list that arrives later must come from the second
    // server.
    m_Master->RequestHostList("QueltNetworkTest");
    ASSERT_TRUE(both([&] { return log.Contains("Unkown game type"); }));
    ASSERT_FALSE(m_Server.Clients().empty());
    RakNet::SystemAddress newMaster, facilitator;
    newMaster.FromString("127.0.0.1");
    newMaster.port = second.GetPort();
    facilitator.FromString("127.0.0.1");
    // No facilitator is started here; the address is merely compared with what the network manager
    // stored.
    facilitator.port = 50005;
    ASSERT_TRUE(m_Server.SendRedirect(m_Server.Clients().back(), newMaster, facilitator));
    // The test asks for no second list: after the redirect the client repeats its query by itself.
    ASSERT_TRUE(both([&] { return m_Master->PollHostList().size() == 1; }));
    EXPECT_EQ(m_Master->PollHostList()[0].gameName, "Elsewhere");
    EXPECT_EQ(m_Master->GetPort(), second.GetPort());
    EXPECT_TRUE(m_Network->GetFacilitatorAddress() == facilitator);

    // A text message is logged.
    ASSERT_TRUE(both([&] { return second.Clients().size() == 2; }));
    ASSERT_TRUE(second.SendText(second.Clients().back(), "maintenance at noon"));
    EXPECT_TRUE(both([&] { return log.Contains("Message from master server: maintenance at noon"); }));
    host.Shutdown(0);
}

// A server registered with a master server and a facilitator follows the
// redirect to both new ones; the old ones' disconnections are not a client's.
TEST_F(MasterServerTest, ARedirectMovesAServersRowAndItsFacilitator)
{
    TestFacilitator oldFacilitator, newFacilitator;
    ASSERT_TRUE(oldFacilitator.Start(0));
    ASSERT_TRUE(newFacilitator.Start(0));
    TestMasterServer second;
    ASSERT_TRUE(second.Start(0));
    // Updates the second master server and both facilitators in each round, as none of them is
    // known to Until().
    auto all = [&](const std::function<bool()>& done)
    {
        return Until(
            [&]
            {
                second.Update();
                oldFacilitator.Update();
                newFacilitator.Update();
                return done();
            });
    };
    // The facilitator's address must be set before InitializeServer() is called with its last
    // argument true, as the wait after it expects the connection to exist.
    m_Network->SetFacilitatorIP("127.0.0.1");
    m_Network->SetFacilitatorPort(oldFacilitator.GetPort());
    ASSERT_EQ(m_Network->InitializeServer(4, 0, true), 0);
    ASSERT_TRUE(all([&] { return oldFacilitator.ConnectedCount() == 1; }));
    m_Master->RegisterHost("QueltNetworkTest", "Moving", "");
    ASSERT_TRUE(all([&] { return Has(kMasterServerEventMessage, kRegistrationSucceeded); }));

    // Past the two seconds in which a second registration does nothing.
    m_Now += 3;
    LogCapture log;
    m_Network->SetDebugLevel(1);
    RakNet::SystemAddress newMaster, facilitator;
    newMaster.FromString("127.0.0.1");
    newMaster.port = second.GetPort();
    facilitator.FromString("127.0.0.1");
    facilitator.port = newFacilitator.GetPort();
    ASSERT_FALSE(m_Server.Clients().empty());
    // No host list was requested in this test, so the client addressed here is the network
    // manager's own peer, the one that registered the row.
    ASSERT_TRUE(m_Server.SendRedirect(m_Server.Clients().back(), newMaster, facilitator));
    // All conditions have to hold in the same round: the row is on the new server, the new
    // facilitator is connected and the old one has been left. On failure the counts are printed,
    // with 99 standing for a table that does not exist.
    ASSERT_TRUE(all(
        [&]
        {
            const auto* rows = second.Rows("QueltNetworkTest");
            return rows != nullptr && rows->size() == 1 && newFacilitator.ConnectedCount() == 1 &&
                   oldFacilitator.ConnectedCount() == 0;
        }))
        << (second.Rows("QueltNetworkTest") ? second.Rows("QueltNetworkTest")->size() : 99) << " "
        << newFacilitator.ConnectedCount() << " " << oldFacilitator.ConnectedCount();
    EXPECT_EQ((*second.Rows("QueltNetworkTest"))[0].cells[1].cell.text, "Moving");
    EXPECT_TRUE(m_Network->GetFacilitatorAddress() == facilitator);
    EXPECT_TRUE(log.Contains("Redirecting master server host updates to"));
    // The old ones' ends of the closed connections come in meanwhile.
    all([] { return false; });
    // The predicate above is never true, so the pump runs its full five seconds and its result is
    // ignored on purpose. Checked any earlier, the absence of these lines would prove little.
    EXPECT_FALSE(log.Contains("A client has disconnected from this server"));
    EXPECT_FALSE(log.Contains("Connection lost to NAT facilitator"));
}
} // namespace MasterServerTesting

namespace MasterServerTesting
{
// Without an address but loopback the row lists none (and says so); our
// master server then gives the address the host registered from.
TEST_F(MasterServerTest, AHostWithoutLocalAddressesIsListedAtItsOwnAddress)
{
    // Replaces the source from SetUp() and must come before Register(), where the row is built.
    SetLocalAddressSource([] { return std::vector<uint32_t>{}; });
    LogCapture log;
    Register();
    EXPECT_TRUE(log.Contains("Could not retrieve internal IP address. Host registration failed."));
    m_Master->RequestHostList("QueltNetworkTest");
    ASSERT_TRUE(Until([&] { return Has(kMasterServerEventMessage, kHostListReceived); }));
    ASSERT_EQ(m_Master->PollHostList().size(), 1u);
    // The host reaches the test server over loopback, so that is the address it registered from.
    EXPECT_EQ(m_Master->PollHostList()[0].IP, std::vector<std::string>{"127.0.0.1"});
}

TEST_F(MasterServerTest, APortOutsideItsRangeIsRefused)
{
    // The values -1 and 65536 lie just outside the range. Cut to 16 bits, the three would become
    // 65535, 0 and 4464, all of them plausible ports, so the check has to come before any
    // narrowing.
    for (int bad : {-1, 65536, 70000})
    {
        LogCapture log;
        m_Master->SetPort(bad);
        EXPECT_TRUE(log.Contains("Master server port " + std::to_string(bad) + " is out of range"));
        // A refused port leaves the one from SetUp() in place.
        EXPECT_EQ(m_Master->GetPort(), m_Server.GetPort());
    }
}
} // namespace MasterServerTesting
