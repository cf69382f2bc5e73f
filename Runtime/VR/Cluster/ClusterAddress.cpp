/*
 * Splits an address into host and port by searching from its end, then checks both parts before it
 * writes the result. A refusal logs its reason and returns before out is touched, so the caller's
 * earlier value survives a failure.
 */
#include "Runtime/VR/Cluster/ClusterAddress.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cstring>

namespace ClusterAddressParsing
{
bool OnlyAddressCharacters(const std::string& part)
{
    return part.find_first_not_of("1234567890*.") == std::string::npos;
}

// A dotted IPv4 address has at most 15 characters.
const size_t kMaxHostLength = 15;
} // namespace ClusterAddressParsing

bool ParseClusterAddress(const char* text, ClusterAddress& out)
{
    using namespace ClusterAddressParsing;
    const std::string address = text != nullptr ? text : "";
    const size_t slash = address.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon < start)
    {
        ErrorString("Invalid IP format");
        return false;
    }
    const std::string host = address.substr(start, colon - start);
    const std::string port = address.substr(colon + 1);
    if (!OnlyAddressCharacters(host) || !OnlyAddressCharacters(port))
    {
        ErrorString("Invalid IP or Port");
        return false;
    }
    if (host.size() > kMaxHostLength)
    {
        ErrorString("Invalid IP or Port: the host holds more than 15 characters");
        return false;
    }
    uint32_t value = 0;
    // An empty port, like one that begins with '*', leaves value at 0.
    if (port.empty() || port[0] != '*')
    {
        // The decimal value of the leading digits; past 16 bits it would
        // wrap onto another port.
        for (size_t i = 0; i < port.size() && port[i] >= '0' && port[i] <= '9'; ++i)
        {
            value = value * 10 + uint32_t(port[i] - '0');
            if (value > 65535)
            {
                ErrorString("Invalid IP or Port: the port is past 65535");
                return false;
            }
        }
    }
    out.host = host;
    out.anyHost = !host.empty() && host[0] == '*';
    out.port = uint16_t(value);
    return true;
}
