#pragma once
// Services of the legacy networking that stand on the system rather than on
// the peer: DNS lookups of the service hosts, the machine's own IPv4
// addresses and whether one of them is public. Callable from any thread;
// the seams are for tests and are set before use.

#include "Compat/RakNet/RakNetTypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The A-record query of a name: fills answer with the DNS message, returns
// its length or -1 with the error code in *error (res_query's contract).
typedef std::function<int(const char* name, unsigned char* answer, int answerSize, int* error)> DnsQueryFunction;
// The machine's IPv4 addresses in order, network byte order.
typedef std::function<std::vector<uint32_t>()> LocalAddressSource;

void SetDnsQueryFunction(DnsQueryFunction query);      // null: res_query
void SetLocalAddressSource(LocalAddressSource source); // null: getifaddrs
// The outside address GetLocalIP routes towards; empty (the default) makes
// GetLocalIP answer the first listed address, "0.0.0.0" without one.
void SetLocalIPRouteProbe(const std::string& address);

// The services whose address a game may leave unset: such an address is
// resolved from the service's default host when first needed.
enum NetworkService
{
    kServiceMasterServer,
    kServiceFacilitator,
    kServiceConnectionTester,
    kServiceProxy,
    kServiceCount,
};
// The default hosts lie under the reserved domain "invalid", which names no
// machine: a game that uses a service names its host, or the player is
// given one here. An empty host sets the default back.
std::string GetServiceDefaultHost(NetworkService service);
void SetServiceDefaultHost(NetworkService service, const std::string& host);
// Names under the reserved domain "invalid" are refused at once, without a
// query.
bool IsReservedInvalidName(const std::string& host);

// Aliases are followed at most this many times.
constexpr int kMaxDNSAliases = 8;
std::optional<std::string> DNSLookup(const std::string& host);
// Does nothing when the address has an IP; else the default host is looked
// up (DNS, then the system resolver). False logs errorMessage.
bool ResolveServiceAddress(RakNet::SystemAddress& address, const std::string& defaultHost, const char* errorMessage);

constexpr int kLocalAddressSlots = 10;
constexpr int kLocalAddressSlotSize = 16;
// Fills ten 16-byte slots with dotted addresses, 127.0.0.1 left out.
int GetLocalIPAddressList(char (&buffer)[kLocalAddressSlots * kLocalAddressSlotSize]);
std::string GetLocalIP();
// Judges the last listed address: private ranges are open at both ends.
bool HavePublicAddress();
bool IsPublicIPv4(uint32_t hostOrderAddress);
