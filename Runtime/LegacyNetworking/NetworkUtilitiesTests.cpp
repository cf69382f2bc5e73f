#include "Runtime/LegacyNetworking/NetworkUtilities.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <map>

namespace
{
// DNS answers assembled from the message format: a header, the question,
// then one answer record whose name points back at the question.
void PutName(std::vector<unsigned char>& out, const std::string& name)
{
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
    m.insert(m.end(), {0xC0, 0x0C, 0, static_cast<unsigned char>(type), 0, 1, 0, 0, 0, 60});
    m.push_back(static_cast<unsigned char>(data.size() >> 8));
    m.push_back(static_cast<unsigned char>(data.size()));
    m.insert(m.end(), data.begin(), data.end());
    return m;
}

std::vector<unsigned char> Alias(const std::string& question, const std::string& target)
{
    std::vector<unsigned char> name;
    PutName(name, target);
    return Answer(question, 5, name);
}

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
                int length = static_cast<int>(std::min<size_t>(it->second.size(), static_cast<size_t>(size)));
                std::memcpy(answer, it->second.data(), static_cast<size_t>(length));
                return length;
            });
    }
    ~FakeDns() { SetDnsQueryFunction(nullptr); }
};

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
    dns.answers["short.test"].resize(20);
    dns.answers["wide.test"] = Answer("wide.test", 1, {1, 2, 3, 4, 5});

    EXPECT_EQ(DNSLookup("plain.test"), std::optional<std::string>("1.2.3.4"));
    EXPECT_EQ(DNSLookup("alias.test"), std::optional<std::string>("5.6.7.8"));
    dns.queries = 0;
    EXPECT_EQ(DNSLookup("loop.test"), std::nullopt);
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
    EXPECT_EQ(address.ToString(), "10.0.0.9:23466");
    dns.queries = 0;
    EXPECT_TRUE(ResolveServiceAddress(address, "master.test", "cannot"));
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
    EXPECT_EQ(GetLocalIP(), "0.0.0.0");
    SetLocalIPRouteProbe("");
}
