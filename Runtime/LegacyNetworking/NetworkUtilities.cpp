#include "Runtime/LegacyNetworking/NetworkUtilities.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
std::mutex g_Lock;
DnsQueryFunction g_Query;
LocalAddressSource g_Source;
std::string g_RouteProbe;

const char* const kDefaultServiceHosts[] = {"masterserver.quelt.invalid", "facilitator.quelt.invalid",
                                            "connectiontester.quelt.invalid", "proxy.quelt.invalid"};
static_assert(sizeof(kDefaultServiceHosts) / sizeof(kDefaultServiceHosts[0]) == kServiceCount,
              "one default host per service");
std::string g_ServiceHosts[kServiceCount];

int SystemQuery(const char* name, unsigned char* answer, int answerSize, int* error)
{
    // Windows' DnsQuery maps to the resolver's A query; h_errno is its code.
    int length = res_query(name, ns_c_in, ns_t_a, answer, answerSize);
    if (length < 0)
        *error = h_errno;
    return length;
}

std::vector<uint32_t> SystemAddresses()
{
    // GetIpAddrTable maps to the interfaces' IPv4 addresses in their order.
    std::vector<uint32_t> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        printf_console("GetIpAddrTable failed with error %d\n", errno);
        printf_console("Error: %s", strerror(errno));
        return result;
    }
    for (ifaddrs* a = list; a; a = a->ifa_next)
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET)
            result.push_back(reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
    freeifaddrs(list);
    return result;
}
} // namespace

void SetDnsQueryFunction(DnsQueryFunction query)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Query = std::move(query);
}

void SetLocalAddressSource(LocalAddressSource source)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_Source = std::move(source);
}

void SetLocalIPRouteProbe(const std::string& address)
{
    std::lock_guard<std::mutex> lock(g_Lock);
    g_RouteProbe = address;
}

std::string GetServiceDefaultHost(NetworkService service)
{
    if (service < 0 || service >= kServiceCount)
        return std::string();
    std::lock_guard<std::mutex> lock(g_Lock);
    return g_ServiceHosts[service].empty() ? std::string(kDefaultServiceHosts[service]) : g_ServiceHosts[service];
}

void SetServiceDefaultHost(NetworkService service, const std::string& host)
{
    if (service < 0 || service >= kServiceCount)
        return;
    std::lock_guard<std::mutex> lock(g_Lock);
    g_ServiceHosts[service] = host;
}

bool IsReservedInvalidName(const std::string& host)
{
    std::string name = host;
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    for (char& c : name)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const std::string suffix = ".invalid";
    return name == "invalid" ||
           (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0);
}

std::optional<std::string> DNSLookup(const std::string& host)
{
    // Reserved names get an immediate negative answer, as resolvers give.
    if (IsReservedInvalidName(host))
    {
        printf_console("DNSLookup: Error looking up %s (%d)\n", host.c_str(), HOST_NOT_FOUND);
        return std::nullopt;
    }
    DnsQueryFunction query;
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        query = g_Query;
    }
    std::string name = host;
    for (int alias = 0; alias <= kMaxDNSAliases; ++alias)
    {
        unsigned char answer[NS_PACKETSZ * 4];
        int error = 0;
        int length = query ? query(name.c_str(), answer, sizeof(answer), &error)
                           : SystemQuery(name.c_str(), answer, sizeof(answer), &error);
        if (length < 0 || length > static_cast<int>(sizeof(answer)))
        {
            printf_console("DNSLookup: Error looking up %s (%d)\n", name.c_str(), error);
            return std::nullopt;
        }
        ns_msg message;
        ns_rr record;
        if (ns_initparse(answer, length, &message) != 0 || ns_msg_count(message, ns_s_an) == 0 ||
            ns_parserr(&message, ns_s_an, 0, &record) != 0)
        {
            printf_console("DNSLookup: Error looking up %s (%d)\n", name.c_str(), -1);
            return std::nullopt;
        }
        if (ns_rr_type(record) == ns_t_cname)
        {
            char target[NS_MAXDNAME];
            if (ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(record), target,
                                   sizeof(target)) < 0)
            {
                printf_console("DNSLookup: Error looking up %s (%d)\n", name.c_str(), -1);
                return std::nullopt;
            }
            name = target;
            continue;
        }
        if (ns_rr_type(record) != ns_t_a || ns_rr_rdlen(record) != 4)
        {
            printf_console("DNSLookup: Error looking up %s (%d)\n", name.c_str(), -1);
            return std::nullopt;
        }
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, ns_rr_rdata(record), text, sizeof(text));
        return std::string(text);
    }
    printf_console("DNSLookup: Error looking up %s (%d)\n", host.c_str(), -2);
    return std::nullopt;
}

bool ResolveServiceAddress(RakNet::SystemAddress& address, const std::string& defaultHost, const char* errorMessage)
{
    if (address.binaryAddress != 0 && address.binaryAddress != RakNet::UNASSIGNED_SYSTEM_ADDRESS.binaryAddress)
        return true;
    std::optional<std::string> text;
    if (!defaultHost.empty())
        text = DNSLookup(defaultHost);
    RakNet::SystemAddress parsed = address;
    if (text ? parsed.FromString(*text)
             : (!defaultHost.empty() && !IsReservedInvalidName(defaultHost) && parsed.FromString(defaultHost)))
    {
        address.binaryAddress = parsed.binaryAddress;
        return true;
    }
    ErrorString(errorMessage);
    return false;
}

int GetLocalIPAddressList(char (&buffer)[kLocalAddressSlots * kLocalAddressSlotSize])
{
    std::memset(buffer, 0, sizeof(buffer));
    LocalAddressSource source;
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        source = g_Source;
    }
    std::vector<uint32_t> addresses = source ? source() : SystemAddresses();
    int count = 0;
    for (uint32_t a : addresses)
    {
        if (count == kLocalAddressSlots)
            break;
        in_addr address;
        address.s_addr = a;
        char* slot = buffer + count * kLocalAddressSlotSize;
        inet_ntop(AF_INET, &address, slot, kLocalAddressSlotSize);
        if (std::strcmp(slot, "127.0.0.1") == 0)
        {
            std::memset(slot, 0, kLocalAddressSlotSize);
            continue;
        }
        ++count;
    }
    return count;
}

std::string GetLocalIP()
{
    std::string probe;
    {
        std::lock_guard<std::mutex> lock(g_Lock);
        probe = g_RouteProbe;
    }
    if (probe.empty())
    {
        char list[kLocalAddressSlots * kLocalAddressSlotSize];
        return GetLocalIPAddressList(list) > 0 ? std::string(list) : std::string("0.0.0.0");
    }
    int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0)
    {
        printf_console("GetLocalIP: Error setting socket, %d", errno);
        return "0.0.0.0";
    }
    std::string answer = "0.0.0.0";
    sockaddr_in outside = {};
    outside.sin_family = AF_INET;
    outside.sin_port = htons(80);
    // Connecting a datagram socket sends nothing; it picks the route's address.
    if (inet_pton(AF_INET, probe.c_str(), &outside.sin_addr) != 1 ||
        connect(fd, reinterpret_cast<sockaddr*>(&outside), sizeof(outside)) != 0)
        printf_console("GetLocalIP: Error during connect, %d\n", errno);
    else
    {
        sockaddr_in local = {};
        socklen_t length = sizeof(local);
        char text[INET_ADDRSTRLEN];
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
            printf_console("GetLocalIP: Error using getsockname, %d\n", errno);
        else if (inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text)))
            answer = text;
    }
    close(fd);
    return answer;
}

bool IsPublicIPv4(uint32_t a)
{
    auto strictlyBetween = [a](uint32_t low, uint32_t high) { return a > low && a < high; };
    bool isPrivate = strictlyBetween(0x0A000000u, 0x0AFFFFFFu) || strictlyBetween(0xA9FE0000u, 0xA9FEFFFFu) ||
                     strictlyBetween(0xAC100000u, 0xAC1FFFFFu) || strictlyBetween(0xC0A80000u, 0xC0A8FFFFu) ||
                     a == 0x7F000001u;
    return !isPrivate;
}

bool HavePublicAddress()
{
    char list[kLocalAddressSlots * kLocalAddressSlotSize];
    int count = GetLocalIPAddressList(list);
    bool result = false;
    for (int i = 0; i < count; ++i)
    {
        in_addr address;
        if (inet_pton(AF_INET, list + i * kLocalAddressSlotSize, &address) != 1)
            continue;
        result = IsPublicIPv4(ntohl(address.s_addr));
    }
    return result;
}
