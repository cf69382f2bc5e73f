/*
 * Turns BSD socket calls into a small datagram interface with quiet handling of expected errors.
 * BindSocket makes a bound handle, WrapUdpSocket switches it to non-blocking and hands it to a
 * UdpSocket that owns it, and DestroyUdpSocket closes it. Addresses travel as raw sockaddr bytes
 * with a length, made by ResolveAddress or ReceiveFrom and read by SendTo and the text functions.
 * Failures go to the transport log or the console and come back as a plain return value, so
 * callers do not look at errno.
 */
#include "Runtime/Transport/UdpSocket.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/AddressResolver.h"
#include "Runtime/Transport/TransportLog.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
// Winsock's family numbers at the interface; AF_INET6 is 10 here, 23 there.
int FromSystemFamily(int family)
{
    // AF_INET is already 2, so only the IPv6 number changes; other families pass through as they
    // are.
    return family == AF_INET6 ? kFamilyIPv6 : family == AF_INET ? kFamilyIPv4 : family;
}

// WSAEWOULDBLOCK and WSAEINTR: nothing to report.
bool IsQuietError(int error)
{
    // EAGAIN and EWOULDBLOCK are one number on Linux, but POSIX lets them differ.
    return error == EWOULDBLOCK || error == EAGAIN || error == EINTR;
}

// Takes the code as an argument, so callers save errno first and later calls cannot change what is
// reported.
void LogSocketError(const char* message, int code)
{
    TransportLog(kLogModeError, "Socket: %s, error: %s(%d)", message, ErrorText(code), code);
}
} // namespace

// The pointer stays good until the same thread calls again, which overwrites the text. Copy it to
// keep it longer or to hand it to another thread.
const char* ErrorText(int code)
{
    // strerror_r stands for FormatMessageW. One buffer per thread: the user
    // thread and the network thread both ask.
    thread_local char buffer[1024];
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* text = strerror_r(code, buffer, sizeof(buffer));
    // Copying a static text makes the result the thread's own buffer in both cases. strncpy adds
    // no terminator when the text fills its limit, hence the explicit one in the last byte.
    if (text != buffer)
    {
        std::strncpy(buffer, text, sizeof(buffer) - 1);
        buffer[sizeof(buffer) - 1] = '\0';
    }
    return buffer;
}

// True comes back just when a line was logged: a null message gives false even for an unexpected
// error. Call it straight after the failed call, because the code is read from errno.
bool CheckSocketResult(long result, const char* message, int expectedError, int)
{
    if (result >= 0)
    {
        errno = 0;
        return false;
    }
    const int error = errno;
    if (error == expectedError)
        return false;
    if (message == nullptr)
        return false;
    LogSocketError(message, error);
    return true;
}

// Does nothing for kInvalidSocket, so a handle that was never opened or was already reset can be
// passed.
void CloseSocketHandle(int handle)
{
    if (handle != kInvalidSocket)
        close(handle);
}

SocketBase::~SocketBase()
{
    CloseHandle();
}

// Resetting the handle makes a second call harmless. Without it the base destructor, which runs
// after ~UdpSocket has closed the handle, would close the same number again, and the system may
// have given it to another descriptor by then.
void SocketBase::CloseHandle()
{
    CloseSocketHandle(m_Handle);
    m_Handle = kInvalidSocket;
}

// Takes over the handle: the destructor closes it. The family is the interface's number (2 or 23),
// not the system's.
UdpSocket::UdpSocket(int handle, int family) : SocketBase(handle), m_Valid(handle != kInvalidSocket), m_Family(family)
{
}

UdpSocket::~UdpSocket()
{
    m_Valid = false;
    CloseHandle();
}

// Linux refuses a send to a broadcast address with EACCES until this option is on. A failure is
// returned but not logged.
bool UdpSocket::EnableBroadcast()
{
    int on = 1;
    return setsockopt(m_Handle, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0;
}

bool UdpSocket::SendTo(const void* data, size_t length, const void* address, uint32_t addressLength)
{
    // MSG_NOSIGNAL asks for an error code in place of a SIGPIPE.
    const ssize_t sent = sendto(m_Handle, data, length, m_Flags | MSG_NOSIGNAL, static_cast<const sockaddr*>(address),
                                socklen_t(addressLength));
    if (sent > 0)
        return true;
    // A result of 0, as for an empty datagram, did not set errno, so it is logged with code 0 and
    // counts as not sent.
    const int error = sent < 0 ? errno : 0;
    if (sent < 0 && IsQuietError(error))
        return false;
    LogSocketError("Cannot send", error);
    return false;
}

// The caller must set addressLength back to the buffer's size before each call, since the source's
// length overwrites it: 16 after an IPv4 datagram. A return of 0 does not mean the socket is
// finished; it covers an empty queue, an empty datagram and errors alike.
int UdpSocket::ReceiveFrom(void* buffer, size_t size, void* address, uint32_t& addressLength)
{
    socklen_t length = socklen_t(addressLength);
    const ssize_t received = recvfrom(m_Handle, buffer, size, m_Flags, static_cast<sockaddr*>(address), &length);
    addressLength = uint32_t(length);
    if (received > 0)
        return int(received);
    const int error = received < 0 ? errno : 0;
    // ECONNREFUSED stands for WSAECONNRESET: an earlier send hit a closed port.
    if (received < 0 && (IsQuietError(error) || error == ECONNREFUSED))
        return 0;
    LogSocketError("Cannot receive", error);
    return 0;
}

// The new socket is neither bound nor switched to non-blocking here.
UdpSocket* OpenUdpSocket()
{
    const int handle = socket(AF_INET, SOCK_DGRAM, 0);
    if (CheckSocketResult(handle, "unable to create socket", 0))
        return nullptr;
    return QUELT_NEW(UdpSocket, kMemQnet)(handle, kFamilyIPv4);
}

// Owns the handle from here on, also on failure, so the caller must not close it. Callers ask
// IsValid to learn whether the socket can be used.
UdpSocket* WrapUdpSocket(int handle, int family)
{
    UdpSocket* udp = QUELT_NEW(UdpSocket, kMemQnet)(handle, family);
    if (handle == kInvalidSocket)
        return udp;
    // ioctlsocket FIONBIO 1 is O_NONBLOCK here.
    const int flags = fcntl(handle, F_GETFL, 0);
    // The flags are read first and O_NONBLOCK is added, so the others already set on the handle
    // survive.
    if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) < 0)
    {
        TransportLog(kLogModeError, "failed to set blocking mode");
        TransportConsole("Error: cannot set socket in non block mode\n");
        // Deleting the object closes the handle; the caller then gets one without a handle, for
        // which IsValid is false.
        QUELT_DELETE(udp, kMemQnet);
        return QUELT_NEW(UdpSocket, kMemQnet)(kInvalidSocket, family);
    }
    return udp;
}

void DestroyUdpSocket(UdpSocket* socket)
{
    if (socket != nullptr)
        QUELT_DELETE(socket, kMemQnet);
}

// Walks the addresses getaddrinfo offers and keeps the first that can be opened and bound. One
// that gives no socket or no dual mode is skipped, but a failed bind ends the search. Port 0 lets
// the system choose; LocalPort then tells which. The family is written only on success.
int BindSocket(const char* address, uint16_t port, int& family)
{
    char service[16];
    std::snprintf(service, sizeof(service), "%u", unsigned(port));
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    const int code = getaddrinfo(address, service, &hints, &results);
    if (code != 0)
    {
        TransportConsole("getaddrinfo: %s\n", gai_strerror(code));
        return kInvalidSocket;
    }
    int handle = kInvalidSocket;
    for (addrinfo* r = results; r != nullptr; r = r->ai_next)
    {
        const int s = socket(r->ai_family, r->ai_socktype, r->ai_protocol);
        if (s < 0)
            continue;
        if (r->ai_family == AF_INET6)
        {
            // IPV6_V6ONLY has to be off before bind. IPv4 peers then reach an IPv6 wildcard socket
            // under mapped addresses.
            int off = 0;
            if (setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) != 0)
            {
                TransportConsole("Cannot switch socket in dual mode");
                close(s);
                continue;
            }
        }
        if (bind(s, r->ai_addr, r->ai_addrlen) != 0)
        {
            TransportConsole("Socket: bind failed, error: Only one usage of each socket address "
                             "(protocol/network address/port) is normally permitted.\n");
            // This path returns early, so it closes the socket and frees the list itself.
            close(s);
            freeaddrinfo(results);
            return kInvalidSocket;
        }
        handle = s;
        family = FromSystemFamily(r->ai_family);
        break;
    }
    freeaddrinfo(results);
    if (handle == kInvalidSocket)
        TransportConsole("Error: cannot bind socket\n");
    return handle;
}

int ResolveAddress(const char* text, uint16_t port, void* out, uint32_t outSize, int family)
{
    if (text == nullptr || out == nullptr)
        return -1;
    int code = 0;
    int length;
    if (family == kFamilyIPv4)
        length = ResolveSocketAddress(text, port, AF_INET, false, out, outSize, &code);
    else if (family == kFamilyIPv6)
    {
        length = ResolveSocketAddress(text, port, AF_INET6, false, out, outSize, &code);
        if (length < 0 && code != 0)
        {
            char mapped[64];
            std::snprintf(mapped, sizeof(mapped), "::FFFF:%s", text);
            length = ResolveSocketAddress(mapped, port, AF_INET6, false, out, outSize, &code);
        }
    }
    else
    {
        TransportConsole("invalid address {%s} or port {%d}\n", text, int(port));
        return -1;
    }
    if (code != 0)
        TransportConsole("getaddrinfo: %s\n", gai_strerror(code));
    return length;
}

// The numeric flags keep getnameinfo from asking a name server. A null address or host takes the
// same error path through EAI_FAIL.
int AddressToHostAndPort(const void* address, uint32_t length, char* host, size_t hostSize)
{
    char service[20];
    const int code = address != nullptr && host != nullptr
                         ? getnameinfo(static_cast<const sockaddr*>(address), socklen_t(length), host,
                                       socklen_t(hostSize), service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV)
                         : EAI_FAIL;
    if (code != 0)
    {
        TransportConsole("getnameinfo: %s\n", gai_strerror(code));
        return -1;
    }
    return std::atoi(service);
}

QueltStr AddressToText(const void* address, uint32_t length)
{
    char host[1025];
    char service[20];
    const int code = address != nullptr
                         ? getnameinfo(static_cast<const sockaddr*>(address), socklen_t(length), host, sizeof(host),
                                       service, sizeof(service), NI_NUMERICHOST | NI_NUMERICSERV)
                         : EAI_FAIL;
    if (code != 0)
    {
        TransportConsole("getnameinfo: %s\n", gai_strerror(code));
        return QueltStr("xxxx:xx");
    }
    QueltStr text(host);
    text += ":";
    text += service;
    return text;
}

uint16_t LocalPort(int handle)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0xFFFF;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return 0xFFFF;
}

int BroadcastAddressesOf(const ifaddrs* list, uint32_t* out, int capacity)
{
    std::vector<uint32_t> found;
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next)
    {
        if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr || i->ifa_addr->sa_family != AF_INET)
            continue;
        if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_BROADCAST) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        const uint32_t addr = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        const uint32_t mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
        const uint32_t broadcast = addr | ~mask;
        if (std::find(found.begin(), found.end(), broadcast) == found.end())
            found.push_back(broadcast);
    }
    std::sort(found.begin(), found.end());
    // The result is the number written, not the number found, and a negative capacity counts as 0.
    const int count = std::min<int>(int(found.size()), capacity < 0 ? 0 : capacity);
    for (int i = 0; i < count; ++i)
        out[i] = found[size_t(i)];
    return count;
}

int BroadcastAddresses(uint32_t* out, int capacity)
{
    // getifaddrs stands for SIO_GET_INTERFACE_LIST; it needs no socket.
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        // Reads the errno that getifaddrs left, so nothing may come between. The -1 below sets a
        // failure apart from 0, a machine with no matching interface.
        CheckSocketResult(-1, "unable to create socket", 0);
        return -1;
    }
    const int count = BroadcastAddressesOf(list, out, capacity);
    freeifaddrs(list);
    return count;
}
