/*
 * Stands between WebSocket clients and libwebsockets as a byte relay that turns away unmasked
 * client frames. Accept gives libwebsockets one end of a local socket pair and keeps the other as
 * inner, next to the client's own socket. PumpIn moves bytes from client to inner through a frame
 * scanner, and PumpOut moves the answers back and removes finished pipes, so both must be called
 * again and again. The gate's sockets do not block: what cannot be sent waits in the pipe's
 * vectors for a later pass. A refused client gets the server's remaining output first, then a
 * close frame.
 */
#include "Runtime/Transport/WebSocketGate.h"

#include "Runtime/Core/Utilities/ByteOrder.h"

#include <libwebsockets.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// What one pass moves at most each way before the far side has taken it.
constexpr size_t kChunk = 65536;
// A close frame with status 1002 (protocol error), unmasked as a server's.
constexpr uint8_t kProtocolErrorClose[] = {0x88, 0x02, 0x03, 0xEA};

// An interrupted call counts as blocked too; the next pass simply tries again.
bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// Gives a listening, non-blocking descriptor, or -1 with nothing left open. Both options are set
// ahead of bind, since they affect how the address is bound.
int OpenListener(const sockaddr* address, socklen_t length)
{
    const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    const int zero = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (address->sa_family == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof(zero));
    if (bind(fd, address, length) != 0 || listen(fd, SOMAXCONN) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}
} // namespace

// Returns how many of the bytes may be passed on: the full length, or on a refusal the start of
// the refused frame. The state lives in members, so the upgrade request, a header or a payload may
// be split across calls at any byte. After a refusal it returns 0.
size_t WebSocketFrameScanner::Scan(const uint8_t* bytes, size_t length)
{
    if (m_Refused)
        return 0;
    static const char kEnd[] = "\r\n\r\n";
    size_t frameStart = 0;
    size_t i = 0;
    while (i < length)
    {
        // Until the blank line that ends the HTTP upgrade, the bytes are text and not frames.
        if (!m_Upgraded)
        {
            const char c = char(bytes[i++]);
            // A mismatch on a carriage return counts as the first matched byte, not as none. In CR
            // LF CR CR LF CR LF the fourth byte restarts the match at 1 and the end is still
            // found.
            if (c == kEnd[m_EndMatched])
                m_Upgraded = ++m_EndMatched == 4;
            else
                m_EndMatched = c == '\r' ? 1 : 0;
            continue;
        }
        if (m_PayloadLeft > 0)
        {
            // The minimum is taken in 64 bits, so a huge announced payload is not cut down before
            // the comparison.
            const size_t take = size_t(std::min<uint64_t>(m_PayloadLeft, length - i));
            i += take;
            m_PayloadLeft -= take;
            continue;
        }
        // Marks where a refusal would cut. When the header's first byte came in an earlier call
        // this stays 0, and nothing of the present chunk is passed.
        if (m_HeaderHave == 0)
            frameStart = i;
        m_Header[m_HeaderHave++] = bytes[i++];
        if (m_HeaderHave == 2)
        {
            const bool masked = (m_Header[1] & 0x80) != 0;
            if (m_ClientToServer && !masked)
            {
                m_Refused = true;
                return frameStart;
            }
            const uint8_t length7 = m_Header[1] & 0x7F;
            // Two fixed bytes, then 0, 2 or 8 of extended length, then 4 of mask. A masked frame
            // with length code 126 needs 2 + 2 + 4 = 8, and the most is 14.
            m_HeaderNeed = uint8_t(2 + (length7 == 126 ? 2 : length7 == 127 ? 8 : 0) + (masked ? 4 : 0));
        }
        // Has to follow the block above, which sets the real size at the second byte. An unmasked
        // frame with a short length is complete right there.
        if (m_HeaderHave >= 2 && m_HeaderHave == m_HeaderNeed)
        {
            const uint8_t length7 = m_Header[1] & 0x7F;
            // Codes up to 125 are the length itself; 126 and 127 point to a big-endian number
            // after the first two bytes, so 0x01 0x00 means 256. With a payload of 0 the next byte
            // starts a new header.
            m_PayloadLeft = length7 == 126 ? GetBig16(m_Header + 2) : length7 == 127 ? GetBig64(m_Header + 2) : length7;
            m_HeaderHave = 0;
            m_HeaderNeed = 2;
        }
    }
    return length;
}

WebSocketGate::~WebSocketGate()
{
    for (std::unique_ptr<Pipe>& pipe : m_Pipes)
    {
        CloseFd(pipe->inner);
        CloseFd(pipe->client);
    }
    CloseFd(m_Listener);
}

// Setting -1 makes a repeated call do nothing and lets the pumps test for a closed end by its
// sign.
void WebSocketGate::CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// With no address it tries the IPv6 wildcard, which takes IPv4 clients too, and falls back to the
// IPv4 wildcard. Otherwise the first resolved address that can be opened wins.
bool WebSocketGate::Listen(const char* address, uint16_t port)
{
    if (address == nullptr || *address == 0)
    {
        sockaddr_in6 any6{};
        any6.sin6_family = AF_INET6;
        any6.sin6_addr = in6addr_any;
        any6.sin6_port = htons(port);
        m_Listener = OpenListener(reinterpret_cast<const sockaddr*>(&any6), sizeof(any6));
        if (m_Listener < 0)
        {
            sockaddr_in any4{};
            any4.sin_family = AF_INET;
            any4.sin_addr.s_addr = htonl(INADDR_ANY);
            any4.sin_port = htons(port);
            m_Listener = OpenListener(reinterpret_cast<const sockaddr*>(&any4), sizeof(any4));
        }
        return m_Listener >= 0;
    }
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    char service[8];
    std::snprintf(service, sizeof(service), "%u", unsigned(port));
    addrinfo* results = nullptr;
    if (getaddrinfo(address, service, &hints, &results) != 0)
        return false;
    for (addrinfo* r = results; r != nullptr && m_Listener < 0; r = r->ai_next)
        m_Listener = OpenListener(r->ai_addr, r->ai_addrlen);
    freeaddrinfo(results);
    return m_Listener >= 0;
}

// Takes waiting connections until accept4 gives none. Each one needs its own pair, because
// libwebsockets owns and closes the end it adopts.
void WebSocketGate::Accept(lws_context* context)
{
    for (;;)
    {
        const int client = accept4(m_Listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            return;
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        {
            close(client);
            return;
        }
        // libwebsockets closes its end itself when it cannot adopt it.
        if (lws_adopt_socket(context, pair[0]) == nullptr)
        {
            close(pair[1]);
            close(client);
            continue;
        }
        std::unique_ptr<Pipe> pipe(new Pipe());
        pipe->client = client;
        pipe->inner = pair[1];
        m_Pipes.push_back(std::move(pipe));
    }
}

// True does not mean that everything went: what the socket would not take stays in bytes, so
// callers also check for empty. False means the connection is broken, and the bytes are dropped.
bool WebSocketGate::Flush(int fd, std::vector<uint8_t>& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0)
        {
            if (WouldBlock(errno))
                break;
            bytes.clear();
            return false;
        }
        sent += size_t(n);
    }
    bytes.erase(bytes.begin(), bytes.begin() + ptrdiff_t(sent));
    return true;
}

// Runs once per pipe, since PumpIn passes over a refused one afterwards. Ending only the write
// side leaves inner readable, so PumpOut can still collect the server's last output. If the
// earlier frames cannot go out in full now, inner is closed instead.
void WebSocketGate::Refuse(Pipe& pipe)
{
    ++m_Refusals;
    // The frames before the refused one still reach libwebsockets; the end
    // of its input then closes the connection there.
    if (pipe.inner >= 0 &&
        (!Flush(pipe.inner, pipe.toInner) || !pipe.toInner.empty() || shutdown(pipe.inner, SHUT_WR) != 0))
        CloseFd(pipe.inner);
    pipe.toInner.clear();
}

void WebSocketGate::PumpIn(lws_context* context)
{
    if (m_Listener >= 0)
        Accept(context);
    uint8_t bytes[kChunk];
    for (std::unique_ptr<Pipe>& p : m_Pipes)
    {
        Pipe& pipe = *p;
        if (pipe.inner < 0 || pipe.clientEnded || pipe.fromClient.RefusedUnmasked())
            continue;
        // Reads the client only when the last chunk has gone, so toInner holds at most 65536 bytes
        // and a slow server slows the client down.
        if (pipe.toInner.empty())
        {
            const ssize_t n = recv(pipe.client, bytes, sizeof(bytes), 0);
            if (n > 0)
            {
                const size_t passed = pipe.fromClient.Scan(bytes, size_t(n));
                pipe.toInner.insert(pipe.toInner.end(), bytes, bytes + passed);
                // A refusal always gives a smaller count, because part of the refused header lies
                // in this chunk.
                if (passed < size_t(n))
                {
                    Refuse(pipe);
                    continue;
                }
            }
            else if (n == 0 || !WouldBlock(errno))
                pipe.clientEnded = true;
        }
        // The client's end is noticed only while toInner is empty, so the half-close follows in
        // the same pass, and later passes can skip the pipe without losing bytes.
        if (!Flush(pipe.inner, pipe.toInner))
            CloseFd(pipe.inner);
        else if (pipe.clientEnded && pipe.toInner.empty())
            shutdown(pipe.inner, SHUT_WR);
    }
}

void WebSocketGate::PumpOut()
{
    uint8_t bytes[kChunk];
    for (size_t i = 0; i < m_Pipes.size();)
    {
        Pipe& pipe = *m_Pipes[i];
        // Reading stops once 65536 bytes wait for the client. The check comes before a read of up
        // to that size, so the vector stays below 131072.
        while (pipe.inner >= 0 && pipe.toClient.size() < kChunk)
        {
            const ssize_t n = recv(pipe.inner, bytes, sizeof(bytes), 0);
            if (n > 0)
            {
                // The result is not needed in this direction; the scan keeps track of frame
                // boundaries for the close frame below.
                pipe.fromServer.Scan(bytes, size_t(n));
                pipe.toClient.insert(pipe.toClient.end(), bytes, bytes + n);
            }
            else
            {
                if (n == 0 || !WouldBlock(errno))
                    CloseFd(pipe.inner);
                break;
            }
        }
        bool clientGone = !Flush(pipe.client, pipe.toClient);
        // The close frame may go out only after the server's last byte and between frames, or the
        // client would read it as payload. The closeQueued flag stops a second one when the first
        // has to wait for a later pass.
        if (!clientGone && pipe.inner < 0 && pipe.toClient.empty() && pipe.fromClient.RefusedUnmasked() &&
            !pipe.closeQueued && pipe.fromServer.AtFrameBoundary())
        {
            pipe.closeQueued = true;
            pipe.toClient.assign(kProtocolErrorClose, kProtocolErrorClose + sizeof(kProtocolErrorClose));
            clientGone = !Flush(pipe.client, pipe.toClient);
        }
        if (clientGone || (pipe.inner < 0 && pipe.toClient.empty()))
        {
            // What the client sent and nobody read would turn the close into
            // a reset that can cost the client the close frame.
            shutdown(pipe.client, SHUT_WR);
            // At most 16 reads of 65536 bytes, 1 MiB in all, so a client that keeps sending cannot
            // hold up the loop.
            for (int k = 0; k < 16 && recv(pipe.client, bytes, sizeof(bytes), 0) > 0; ++k)
            {
            }
            CloseFd(pipe.inner);
            CloseFd(pipe.client);
            // The next pipe moves into this position, so the index stays. The pipe reference is
            // dead from here on.
            m_Pipes.erase(m_Pipes.begin() + ptrdiff_t(i));
            continue;
        }
        ++i;
    }
}

// Reads and resets the counter, so a refusal is reported once.
uint32_t WebSocketGate::TakeRefusals()
{
    const uint32_t n = m_Refusals;
    m_Refusals = 0;
    return n;
}
