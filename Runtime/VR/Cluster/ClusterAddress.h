#pragma once
// The addresses of the cluster's command line: host, colon, port, after the
// last '/' when there is one ("udp://10.0.0.1:7777"). "*" as host is any
// local address, "*" as port is port 0.

#include <cstdint>
#include <string>

struct ClusterAddress
{
    std::string host;
    bool anyHost = false;
    uint16_t port = 0;
};

// False, with the error logged, for a text that is not such an address.
bool ParseClusterAddress(const char* text, ClusterAddress& out);
