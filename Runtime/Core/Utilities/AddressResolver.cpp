#include "Runtime/Core/Utilities/AddressResolver.h"

#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

int ResolveSocketAddress(const char* host, uint16_t port, int family, bool allowNames, void* out, uint32_t outSize,
                         int* lookupError)
{
    if (lookupError != nullptr)
        *lookupError = 0;
    char service[16];
    std::snprintf(service, sizeof(service), "%u", unsigned(port));
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICSERV | (allowNames ? 0 : AI_NUMERICHOST);
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    const int code = getaddrinfo(host, service, &hints, &results);
    if (code != 0 || results == nullptr)
    {
        if (lookupError != nullptr)
            *lookupError = code != 0 ? code : EAI_NONAME;
        return -1;
    }
    int length = -1;
    if (results->ai_addrlen <= outSize)
    {
        std::memset(out, 0, outSize);
        std::memcpy(out, results->ai_addr, results->ai_addrlen);
        length = int(results->ai_addrlen);
    }
    freeaddrinfo(results);
    return length;
}
