/*
 * Sends ICMP echo requests over Linux sockets and hands the answers back in Windows reply records.
 * A handle is a heap record that owns one socket and counts its requests. IcmpCreateFile makes it,
 * IcmpSendEcho builds and sends a packet, then polls until a matching answer or the deadline, and
 * IcmpCloseHandle frees it. Callers learn the reason for a failure from the last error.
 */
#include "Compat/Win32/Win32Icmp.h"

#include "Compat/Win32/Win32Error.h"
#include "Compat/Win32/Win32Files.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <algorithm>

namespace
{
struct IcmpHandle
{
    int fd;
    // Decides how an answer is read: with the IP header in front and the identifier compared, or
    // with neither.
    bool raw;
    uint16_t sequence;
};

std::atomic<bool> gAllowDatagram{true};
std::atomic<bool> gAllowRaw{true};

// The Internet checksum: big-endian 16-bit words summed with end-around carry, then inverted; an
// odd last byte counts as the high half of a word. The bytes 08 00 00 00 00 01 00 01 sum to 0x0802
// and give 0xF7FD. The packet's own checksum bytes must still be zero when this runs.
uint16_t Checksum(const unsigned char* data, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (length & 1)
        sum += static_cast<uint32_t>(data[length - 1] << 8);
    // Carries above 16 bits are added back in; the loop runs again when that addition itself
    // carries.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}
} // namespace

void SetIcmpSocketKindsForTests(bool datagram, bool raw)
{
    gAllowDatagram = datagram;
    gAllowRaw = raw;
}

HANDLE IcmpCreateFile()
{
    // Linux's ping sockets need no privilege where ping_group_range allows.
    int fd = gAllowDatagram ? socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP) : -1;
    bool raw = false;
    if (fd < 0 && gAllowRaw)
    {
        fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0)
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE_ID();
    }
    return new IcmpHandle{fd, raw, 0};
}

// Closes the socket and frees the record, so the handle must not be used again.
BOOL IcmpCloseHandle(HANDLE handle)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE_ID())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    IcmpHandle* h = static_cast<IcmpHandle*>(handle);
    close(h->fd);
    delete h;
    return TRUE;
}

DWORD IcmpSendEcho(HANDLE handle, IPAddr destination, void* requestData, WORD requestSize, IP_OPTION_INFORMATION*,
                   void* replyBuffer, DWORD replySize, DWORD timeout)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE_ID() || (requestSize > 0 && !requestData))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The 8 bytes past the record are demanded even when the request carries no data.
    if (!replyBuffer || replySize < sizeof(ICMP_ECHO_REPLY) + 8)
    {
        SetLastError(IP_BUF_TOO_SMALL);
        return 0;
    }
    IcmpHandle* h = static_cast<IcmpHandle*>(handle);
    // Counted per handle from 1 and wrapping after 65535, so a late answer to an earlier request
    // that timed out does not match this one.
    uint16_t sequence = ++h->sequence;
    uint16_t identifier = static_cast<uint16_t>(getpid());
    std::vector<unsigned char> packet(8 + requestSize);
    packet[0] = ICMP_ECHO;
    packet[4] = static_cast<unsigned char>(identifier >> 8);
    packet[5] = static_cast<unsigned char>(identifier);
    packet[6] = static_cast<unsigned char>(sequence >> 8);
    packet[7] = static_cast<unsigned char>(sequence);
    if (requestSize > 0)
        std::memcpy(packet.data() + 8, requestData, requestSize);
    uint16_t sum = Checksum(packet.data(), packet.size());
    packet[2] = static_cast<unsigned char>(sum >> 8);
    packet[3] = static_cast<unsigned char>(sum);

    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = destination;
    auto start = std::chrono::steady_clock::now();
    if (sendto(h->fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) < 0)
    {
        SetLastError(IP_GENERAL_FAILURE);
        return 0;
    }
    auto deadline = start + std::chrono::milliseconds(timeout);
    unsigned char in[65536];
    for (;;)
    {
        // Worked out afresh each round, so unrelated packets do not lengthen the wait. With 0 ms
        // left the socket is still polled once without waiting.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0)
            break;
        pollfd p = {h->fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        sockaddr_in from = {};
        socklen_t fromLength = sizeof(from);
        ssize_t n = recvfrom(h->fd, in, sizeof(in), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0)
            continue;
        const unsigned char* icmp = in;
        size_t length = static_cast<size_t>(n);
        if (h->raw)
        {
            // A raw socket hands over the IP header too.
            size_t header = static_cast<size_t>(in[0] & 0x0F) * 4;
            // A first byte of 0x45 means 5 * 4 = 20 bytes of IP header, so at least 28 bytes are
            // needed.
            if (length < header + 8)
                continue;
            icmp += header;
            length -= header;
        }
        // On the loopback a raw socket also receives the request itself, which the type test
        // drops.
        if (length < 8 || icmp[0] != ICMP_ECHOREPLY || from.sin_addr.s_addr != destination)
            continue;
        uint16_t replySequence = static_cast<uint16_t>(icmp[6] << 8 | icmp[7]);
        uint16_t replyIdentifier = static_cast<uint16_t>(icmp[4] << 8 | icmp[5]);
        // A ping socket's identifier is the kernel's; a raw one sees every reply.
        if (replySequence != sequence || (h->raw && replyIdentifier != identifier))
            continue;
        ICMP_ECHO_REPLY* reply = static_cast<ICMP_ECHO_REPLY*>(replyBuffer);
        std::memset(reply, 0, sizeof(*reply));
        // Cannot wrap, since replySize was checked above to exceed the record by at least 8.
        size_t room = replySize - sizeof(ICMP_ECHO_REPLY);
        size_t data = std::min(room, length - 8);
        unsigned char* dataStart = static_cast<unsigned char*>(replyBuffer) + sizeof(ICMP_ECHO_REPLY);
        std::memcpy(dataStart, icmp + 8, data);
        reply->Address = from.sin_addr.s_addr;
        reply->Status = IP_SUCCESS;
        reply->RoundTripTime = static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        reply->DataSize = static_cast<uint16_t>(data);
        reply->Data = dataStart;
        return 1;
    }
    SetLastError(IP_REQ_TIMED_OUT);
    return 0;
}
