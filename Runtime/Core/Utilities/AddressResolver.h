#pragma once
// The one lookup of a host text as a socket address that the networking
// libraries share. Any thread; a name lookup blocks on the system resolver.

#include <cstdint>

// Resolves host for family (AF_INET or AF_INET6) and port into out, which is
// cleared over outSize bytes first. Only numeric addresses resolve unless
// allowNames. Gives the address's length, or -1: then *lookupError (when
// given) holds the lookup's code for gai_strerror, or 0 when the address
// did not fit in outSize.
int ResolveSocketAddress(const char* host, uint16_t port, int family, bool allowNames, void* out, uint32_t outSize,
                         int* lookupError = nullptr);
