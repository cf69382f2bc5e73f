/*
 * Converts addresses and GUIDs to and from text and supplies the process clock. Both parsers work
 * on local values and store them only at the end, so a refused text changes nothing.
 */
#include "Compat/RakNet/RakNetTypes.h"

#include "Runtime/Core/Utilities/AddressResolver.h"

#include <arpa/inet.h>
#include <charconv>
#include <chrono>
#include <cstring>
#include <netdb.h>

namespace RakNet
{
const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;
const RakNetGUID UNASSIGNED_RAKNET_GUID;

std::string SystemAddress::ToString(bool writePort) const
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr address;
    address.s_addr = binaryAddress;
    inet_ntop(AF_INET, &address, text, sizeof(text));
    std::string result = text;
    if (writePort)
        result += ":" + std::to_string(port);
    return result;
}

bool SystemAddress::FromString(const std::string& text)
{
    std::string host = text;
    // Starts as the current port, which stays when the text names none.
    uint16_t newPort = port;
    size_t colon = text.find(':');
    if (colon != std::string::npos)
    {
        host = text.substr(0, colon);
        unsigned value = 0;
        const char* first = text.data() + colon + 1;
        const char* last = text.data() + text.size();
        auto [end, error] = std::from_chars(first, last, value);
        // The number must reach the end of the text, so 5x is refused, as are an empty port and
        // 70000.
        if (error != std::errc() || end != last || first == last || value > 65535)
            return false;
        newPort = static_cast<uint16_t>(value);
    }
    if (host == "localhost")
        host = "127.0.0.1";
    sockaddr_in resolved;
    if (host.empty() || ResolveSocketAddress(host.c_str(), 0, AF_INET, true, &resolved, sizeof(resolved)) < 0)
        return false;
    // Already in network byte order, as binaryAddress requires, so no swap is needed.
    binaryAddress = resolved.sin_addr.s_addr;
    port = newPort;
    return true;
}

std::string RakNetGUID::ToString() const
{
    return std::to_string(g);
}

bool RakNetGUID::FromString(const std::string& text)
{
    uint64_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || first == last)
        return false;
    g = value;
    return true;
}

Time GetTime()
{
    // Set once, by the first call, so times count from about 0 at that call.
    static const auto origin = std::chrono::steady_clock::now();
    return static_cast<Time>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin).count());
}
} // namespace RakNet
