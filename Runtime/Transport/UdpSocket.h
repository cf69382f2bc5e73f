#pragma once
// The socket layer under the transport: a non-blocking UDP socket, binding
// (dual-stack for IPv6), address text both ways, the local port and the
// machine's IPv4 broadcast addresses, over BSD sockets. Families keep their
// Winsock numbers at this interface (2 IPv4, 23 IPv6). Any thread; the error
// text buffer is per thread.

#include "Runtime/Core/Utilities/QueltStr.h"

#include <cstddef>
#include <cstdint>

inline constexpr int kFamilyIPv4 = 2;
inline constexpr int kFamilyIPv6 = 23;
inline constexpr int kSocketAddressSize = 128;
inline constexpr int kInvalidSocket = -1;

class SocketBase
{
public:
    explicit SocketBase(int handle) : m_Handle(handle) {}
    virtual ~SocketBase();
    SocketBase(const SocketBase&) = delete;
    SocketBase& operator=(const SocketBase&) = delete;

    int Handle() const { return m_Handle; }

protected:
    void CloseHandle();
    int m_Handle;
    int m_Flags = 0;
};

class UdpSocket : public SocketBase
{
public:
    explicit UdpSocket(int handle, int family);
    ~UdpSocket() override;

    bool IsValid() const { return m_Valid; }
    int Family() const { return m_Family; }
    void SetFamily(int family) { m_Family = family; }

    bool EnableBroadcast();
    // True when at least one byte went; would-block and interrupts are silent.
    bool SendTo(const void* data, size_t length, const void* address, uint32_t addressLength);
    // Bytes received, 0 when nothing (or an error, logged); addressLength in:
    // the buffer's size, out: the source's length.
    int ReceiveFrom(void* buffer, size_t size, void* address, uint32_t& addressLength);

private:
    bool m_Valid;
    int m_Family;
};

// A socket on a new IPv4 datagram socket; null (logged) when none can be made.
UdpSocket* OpenUdpSocket();
// Wraps an open handle, switched to non-blocking; valid when that worked.
UdpSocket* WrapUdpSocket(int handle, int family);
void DestroyUdpSocket(UdpSocket* socket);

// A handle bound to the address (every interface when null) and port, or -1;
// family gets the bound family (2 or 23).
int BindSocket(const char* address, uint16_t port, int& family);
// The address's length in out, or -1.
int ResolveAddress(const char* text, uint16_t port, void* out, uint32_t outSize, int family);
// "host:port", or "xxxx:xx" when it cannot be printed.
QueltStr AddressToText(const void* address, uint32_t length);
// The port, or -1; the host text goes to host.
int AddressToHostAndPort(const void* address, uint32_t length, char* host, size_t hostSize);
// The bound local port, or 0xFFFF.
uint16_t LocalPort(int handle);
// IPv4 broadcast addresses (network order) of the up, broadcast-capable,
// non-loopback interfaces, unique and ascending; the count, or -1.
int BroadcastAddresses(uint32_t* out, int capacity);
// The same over an interface list as getifaddrs gives it.
struct ifaddrs;
int BroadcastAddressesOf(const ifaddrs* list, uint32_t* out, int capacity);

// Reports a failed call: result >= 0 clears the thread's error and gives
// false; the expected error gives false; otherwise logs "Socket: %s, error:
// %s(%d)" when a message is given and gives true.
bool CheckSocketResult(long result, const char* message, int expectedError, int identifier = 0);
// The system text of an error code, in a buffer of the calling thread.
const char* ErrorText(int code);
void CloseSocketHandle(int handle);
