/*
 * Checks DNS lookup, service address resolution and the judging of local addresses against canned
 * data, then runs a server against test services on the loopback interface. Scoped fakes install a
 * DNS query function or an address source when built and put the system's own back when destroyed.
 * Those seams, the route probe and the default hosts are process-wide, so a test that changes one
 * has to set it back. The last test updates the game side and the test services in turn from one
 * loop.
 */
#include "Runtime/LegacyNetworking/NetworkUtilities.h"

#include "Runtime/LegacyNetworking/MasterServerInterface.h"
#include "Runtime/LegacyNetworking/NetworkManagerForTests.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Tests/NetworkServices/TestConnectionTester.h"
#include "Tests/NetworkServices/TestFacilitator.h"
#include "Tests/NetworkServices/TestMasterServer.h"
#include "Tests/NetworkServices/TestRelayProxy.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace
{
// DNS answers assembled from the message format: a header, the question,
// then one answer record whose name points back at the question.
void PutName(std::vector<unsigned char>& out, const std::string& name)
{
    // Each label becomes a length byte and its characters, and a zero byte closes the name:
    // "plain.test" gives 5 plain 4 test 0, twelve bytes. The last label has no dot and ends with
    // the string.
    size_t start = 0;
    while (start < name.size())
    {
        size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        out.push_back(static_cast<unsigned char>(dot - start));
        out.insert(out.end(), name.begin() + static_cast<long>(start), name.begin() + static_cast<long>(dot));
        start = dot + 1;
    }
    out.push_back(0);
}

std::vector<unsigned char> Answer(const std::string& question, int type, const std::vector<unsigned char>& data)
{
    std::vector<unsigned char> m = {0, 1, 0x81, 0x80, 0, 1, 0, 1, 0, 0, 0, 0};
    PutName(m, question);
    m.insert(m.end(), {0, 1, 0, 1});
    // The name is a pointer to offset 12 (0x0C), where the question starts right after the
    // twelve-byte header. The type fills just the low byte, so it must stay under 256.
    m.insert(m.end(), {0xC0, 0x0C, 0, static_cast<unsigned char>(type), 0, 1, 0, 0, 0, 60});
    // The length follows the data as given, high byte first, so a test can build a record of the
    // wrong size for its type.
    m.push_back(static_cast<unsigned char>(data.size() >> 8));
    m.push_back(static_cast<unsigned char>(data.size()));
    m.insert(m.end(), data.begin(), data.end());
    return m;
}

std::vector<unsigned char> Alias(const std::string& question, const std::string& target)
{
    // The record names the target but gives no address for it, so a lookup has to send another
    // query.
    std::vector<unsigned char> name;
    PutName(name, target);
    return Answer(question, 5, name);
}

// Answers from a map that is read at query time, so a test may add or cut answers after
// construction. The installed function holds this object's address, so a fake must not be copied
// or moved.
struct FakeDns
{
    std::map<std::string, std::vector<unsigned char>> answers;
    int queries = 0;
    FakeDns()
    {
        SetDnsQueryFunction(
            [this](const char* name, unsigned char* answer, int size, int* error)
            {
                ++queries;
                auto it = answers.find(name);
                if (it == answers.end())
                {
                    *error = 9003;
                    return -1;
                }
                // Cut to the caller's buffer; the returned length is what was copied.
                int length = static_cast<int>(std::min<size_t>(it->second.size(), static_cast<size_t>(size)));
                std::memcpy(answer, it->second.data(), static_cast<size_t>(length));
                return length;
            });
    }
    ~FakeDns() { SetDnsQueryFunction(nullptr); }
};

// Replaces the machine's address list while it lives. The function owns its copy of the list, and
// inet_pton already leaves s_addr in the network byte order that the source has to give.
struct FakeAddresses
{
    explicit FakeAddresses(const std::vector<const char*>& dotted)
    {
        std::vector<uint32_t> list;
        for (const char* d : dotted)
        {
            in_addr a;
            inet_pton(AF_INET, d, &a);
            list.push_back(a.s_addr);
        }
        SetLocalAddressSource([list] { return list; });
    }
    ~FakeAddresses() { SetLocalAddressSource(nullptr); }
};
} // namespace

TEST(NetworkUtilities, DNSLookupFollowsAliasesAndRejectsWhatItCannotRead)
{
    FakeDns dns;
    dns.answers["plain.test"] = Answer("plain.test", 1, {1, 2, 3, 4});
    dns.answers["alias.test"] = Alias("alias.test", "middle.test");
    dns.answers["middle.test"] = Alias("middle.test", "real.test");
    dns.answers["real.test"] = Answer("real.test", 1, {5, 6, 7, 8});
    dns.answers["loop.test"] = Alias("loop.test", "loop.test");
    dns.answers["mail.test"] = Answer("mail.test", 15, {0, 10, 0});
    dns.answers["short.test"] = Answer("short.test", 1, {9, 9, 9, 9});
    // Twenty bytes end inside the question's name, which takes bytes 12 to 23, so the answer
    // record is gone altogether.
    dns.answers["short.test"].resize(20);
    // An IPv4 address has four bytes; a record of five must not be read as 1.2.3.4.
    dns.answers["wide.test"] = Answer("wide.test", 1, {1, 2, 3, 4, 5});

    EXPECT_EQ(DNSLookup("plain.test"), std::optional<std::string>("1.2.3.4"));
    EXPECT_EQ(DNSLookup("alias.test"), std::optional<std::string>("5.6.7.8"));
    dns.queries = 0;
    EXPECT_EQ(DNSLookup("loop.test"), std::nullopt);
    // The first query and one for each alias followed: 1 + 8 = 9.
    EXPECT_EQ(dns.queries, kMaxDNSAliases + 1);
    for (const char* bad : {"missing.test", "mail.test", "short.test", "wide.test"})
        EXPECT_EQ(DNSLookup(bad), std::nullopt) << bad;
}

TEST(NetworkUtilities, ServiceAddressesResolveOnlyWhenUnset)
{
    FakeDns dns;
    dns.answers["master.test"] = Answer("master.test", 1, {10, 0, 0, 9});
    RakNet::SystemAddress address;
    address.binaryAddress = 0;
    address.port = 23466;
    EXPECT_TRUE(ResolveServiceAddress(address, "master.test", "cannot"));
    // Only the IP is filled in; the port set beforehand stays.
    EXPECT_EQ(address.ToString(), "10.0.0.9:23466");
    dns.queries = 0;
    EXPECT_TRUE(ResolveServiceAddress(address, "master.test", "cannot"));
    // The first call left an IP in the address, so the second has nothing to look up.
    EXPECT_EQ(dns.queries, 0);
    RakNet::SystemAddress unset;
    unset.binaryAddress = 0;
    EXPECT_FALSE(ResolveServiceAddress(unset, "", "Cannot resolve proxy address"));
    EXPECT_EQ(unset.binaryAddress, 0u);
}

TEST(NetworkUtilities, TheAddressListKeepsTenAddressesAndLeavesLoopbackOut)
{
    FakeAddresses machine({"10.0.0.1", "127.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6",
                           "10.0.0.7", "10.0.0.8", "10.0.0.9", "10.0.0.10", "10.0.0.11"});
    char list[kLocalAddressSlots * kLocalAddressSlotSize];
    EXPECT_EQ(GetLocalIPAddressList(list), 10);
    EXPECT_STREQ(list, "10.0.0.1");
    EXPECT_STREQ(list + 16, "10.0.0.2");
    // Slot 9 starts at byte 144 of 160. A slot just holds the longest dotted address, 15
    // characters, and its terminator.
    EXPECT_STREQ(list + 9 * 16, "10.0.0.10");
    EXPECT_EQ(GetLocalIP(), "10.0.0.1");
}

TEST(NetworkUtilities, HavePublicAddressJudgesTheLastAddress)
{
    struct Case
    {
        std::vector<const char*> addresses;
        bool expected;
    };
    const Case cases[] = {
        {{"8.8.8.8", "192.168.1.5"}, false},
        {{"192.168.1.5", "10.0.0.0"}, true},
        {{"10.255.255.255"}, true},
        {{"10.0.0.1"}, false},
        {{"172.16.0.0"}, true},
        {{"172.20.1.1"}, false},
        {{"169.254.3.4"}, false},
        {{"127.0.0.1"}, false},
        {{}, false},
    };
    for (const Case& c : cases)
    {
        // Built inside the loop, so one list is taken out before the next goes in; a destructor
        // running later would remove its successor's source.
        FakeAddresses machine(c.addresses);
        EXPECT_EQ(HavePublicAddress(), c.expected) << (c.addresses.empty() ? "none" : c.addresses.back());
    }
    FakeAddresses none({});
    EXPECT_EQ(GetLocalIP(), "0.0.0.0");
}

TEST(NetworkUtilities, GetLocalIPTakesTheAddressOfTheRouteToItsProbe)
{
    // Connecting a datagram socket sends nothing, so the loopback serves.
    SetLocalIPRouteProbe("127.0.0.1");
    EXPECT_EQ(GetLocalIP(), "127.0.0.1");
    SetLocalIPRouteProbe("not an address");
    // A probe that cannot be parsed gives no address; there is no fall-back to the first listed
    // one.
    EXPECT_EQ(GetLocalIP(), "0.0.0.0");
    // The probe outlives the test: left set, it would change GetLocalIP for tests that expect the
    // first listed address.
    SetLocalIPRouteProbe("");
}

// Unset addresses fall back to the default hosts, which name no machine
// until they are set: refused at once, without a query.
TEST(NetworkUtilities, TheDefaultServiceHostsAreReservedNamesUntilSet)
{
    FakeDns dns;
    const struct
    {
        NetworkService service;
        const char* host;
    } defaults[] = {{kServiceMasterServer, "masterserver.quelt.invalid"},
                    {kServiceFacilitator, "facilitator.quelt.invalid"},
                    {kServiceConnectionTester, "connectiontester.quelt.invalid"},
                    {kServiceProxy, "proxy.quelt.invalid"}};
    for (const auto& d : defaults)
    {
        SCOPED_TRACE(d.host);
        EXPECT_EQ(GetServiceDefaultHost(d.service), d.host);
        RakNet::SystemAddress unset;
        unset.binaryAddress = 0;
        unset.port = 7;
        LogCapture log;
        EXPECT_FALSE(ResolveServiceAddress(unset, GetServiceDefaultHost(d.service), "Cannot resolve it"));
        EXPECT_TRUE(log.Contains("Cannot resolve it"));
        // A failed resolve leaves the address as it was, port included.
        EXPECT_EQ(unset.binaryAddress, 0u);
        EXPECT_EQ(unset.port, 7);
        SetServiceDefaultHost(d.service, "elsewhere.test");
        EXPECT_EQ(GetServiceDefaultHost(d.service), "elsewhere.test");
        SetServiceDefaultHost(d.service, "");
        EXPECT_EQ(GetServiceDefaultHost(d.service), d.host);
    }
    for (const char* name : {"invalid", "a.INVALID", "b.invalid."})
        EXPECT_EQ(DNSLookup(name), std::nullopt) << name;
    EXPECT_EQ(dns.queries, 0);
    // Only the last label counts, and only as a whole; its case and a trailing dot, as in the
    // names above, make no difference.
    EXPECT_FALSE(IsReservedInvalidName("invalid.test"));
    EXPECT_FALSE(IsReservedInvalidName("notinvalid"));
}

namespace
{
// Every service's default host set to one name that our DNS answer puts on
// 127.0.0.1, and set back afterwards.
struct ServiceHostsOnLoopback
{
    FakeDns dns;
    ServiceHostsOnLoopback()
    {
        // The member dns is built before this body and destroyed after the destructor's, so the
        // fake answers for as long as the hosts point to services.test.
        dns.answers["services.test"] = Answer("services.test", 1, {127, 0, 0, 1});
        for (int s = 0; s < kServiceCount; ++s)
            SetServiceDefaultHost(NetworkService(s), "services.test");
    }
    ~ServiceHostsOnLoopback()
    {
        for (int s = 0; s < kServiceCount; ++s)
            SetServiceDefaultHost(NetworkService(s), "");
    }
};
} // namespace

// A game that sets only the ports reaches each of our services at the
// default host, and reads back the address it was found at.
TEST(NetworkUtilities, AServiceLeftUnsetIsReachedAtItsDefaultHost)
{
    // Declared first and so destroyed last: the hosts stay on the loopback until the services and
    // the network manager are gone.
    ServiceHostsOnLoopback hosts;
    TestRelayProxy proxy;
    TestFacilitator facilitator;
    TestConnectionTester tester;
    TestMasterServer masterServer;
    ASSERT_TRUE(proxy.Start() && facilitator.Start(0) && tester.Start(0) && masterServer.Start(0));
    ScopedNetworkManager network;
    MasterServerInterface* master = static_cast<MasterServerInterface*>(
        Object::Produce(ClassID(MasterServerInterface), 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInContext(ManagerContext::kNetworkManager, network.get());
    SetManagerInContext(ManagerContext::kMasterServerInterface, master);
    std::vector<std::pair<NetworkMessage, int>> got;
    std::vector<std::pair<MasterServerMessage, int>> masterGot;
    network->SetMessageSink([&](NetworkMessage m, int a) { got.push_back({m, a}); });
    master->SetMessageSink([&](MasterServerMessage m, int a) { masterGot.push_back({m, a}); });
    // Runs everything on this thread until done holds or five seconds have passed. The condition
    // is asked once more at the end, so one met by the last round still counts.
    auto until = [&](const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            proxy.Update();
            facilitator.Update();
            tester.Update();
            masterServer.Update();
            network->NetworkUpdate();
            master->NetworkUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    auto has = [](const auto& list, auto m, int a)
    { return std::find(list.begin(), list.end(), std::make_pair(m, a)) != list.end(); };

    // Reading the facilitator's address resolves it.
    network->SetFacilitatorPort(facilitator.GetPort());
    EXPECT_EQ(network->GetFacilitatorIP(), "127.0.0.1:" + std::to_string(facilitator.GetPort()));
    network->SetProxyPort(proxy.GetPort());
    network->SetUseProxy(true);
    // Reading the proxy's address does not resolve it, unlike the facilitator's; it is found once
    // the server starts below.
    EXPECT_EQ(network->GetProxyIP(), "0.0.0.0");
    ASSERT_EQ(network->InitializeServer(4, 0, true), 0);
    EXPECT_TRUE(until([&] { return has(got, kNetworkServerInitialized, -2) && facilitator.ConnectedCount() == 1; }));
    EXPECT_EQ(network->GetProxyIP(), "127.0.0.1");

    network->SetConnectionTesterPort(tester.GetPort());
    EXPECT_EQ(network->GetConnectionTesterIP(), "127.0.0.1");
    // The first call passes true and has no result yet; the polls pass false, and status keeps
    // their last answer for the check after the loop.
    EXPECT_EQ(network->TestConnection(true, true), kTestUndetermined);
    int status = kTestUndetermined;
    EXPECT_TRUE(until([&] { return (status = network->TestConnection(false, true)) != kTestUndetermined; }));
    EXPECT_NE(status, kTestError);

    // The server registers through its own peer, the query through the
    // master server client's.
    FakeAddresses local({"10.0.0.5"});
    master->SetPort(masterServer.GetPort());
    // Reading does not resolve this address either; registering the host does.
    EXPECT_EQ(master->GetIPAddress(), "0.0.0.0");
    master->RegisterHost("QueltNetworkTest", "Cube arena", "");
    EXPECT_TRUE(until([&] { return has(masterGot, kMasterServerEventMessage, kRegistrationSucceeded); }));
    EXPECT_EQ(master->GetIPAddress(), "127.0.0.1");
    master->RequestHostList("QueltNetworkTest");
    EXPECT_TRUE(until([&] { return has(masterGot, kMasterServerEventMessage, kHostListReceived); }));
    ASSERT_EQ(master->PollHostList().size(), 1u);
    EXPECT_EQ(master->PollHostList()[0].gameName, "Cube arena");

    network->Disconnect(0, true);
    // The context lets go of each manager before it is destroyed, so nobody can fetch a dead one:
    // master goes on the next line, network with its scope.
    SetManagerInContext(ManagerContext::kMasterServerInterface, nullptr);
    DestroySingleObject(master);
    SetManagerInContext(ManagerContext::kNetworkManager, nullptr);
}
