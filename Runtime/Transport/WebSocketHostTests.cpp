// The web socket host against a small client of the test's own on
// 127.0.0.1: the upgrade, masked binary frames, and the server's frames read
// back.
#include "Runtime/Transport/TransportLibrary.h"
#include "Runtime/Transport/WebSocketGate.h"

#include <gtest/gtest.h>

#include <libwebsockets.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Leaves sin_port at 0, so bind lets the kernel choose an unused port, and getsockname reads which
// one it was. The socket is closed before the return because the host has to bind that port
// itself.
uint16_t FreeTcpPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A blocking client that builds its handshake and frames by hand, so the tests can send what a
// proper web socket library would not: wrong versions, unmasked frames, half frames. It has no
// thread and answers no ping or close; bytes from the server are looked at only inside a read
// call.
class Client
{
public:
    // Connects and does the whole handshake before returning. A null version leaves the
    // Sec-WebSocket-Version header out, while an empty string sends the header without a value;
    // these are two separate cases for the host. A failure doesn't throw, it leaves upgraded
    // false, so a test has to check that first.
    explicit Client(uint16_t port, const char* version = "13")
    {
        m_Fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_Fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0)
            return;
        const std::string request =
            std::string("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n") +
            (version != nullptr ? std::string("Sec-WebSocket-Version: ") + version + "\r\n" : std::string()) +
            "Sec-WebSocket-Protocol: queltgame\r\n\r\n";
        send(m_Fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string reply;
        // Reads one byte at a time to stop exactly behind the blank line. A larger read could
        // swallow the start of the first server frame, and ReadFrame would then begin in the
        // middle of it.
        while (reply.find("\r\n\r\n") == std::string::npos)
        {
            char c;
            if (!ReadExact(&c, 1))
                return;
            reply += c;
        }
        upgraded = reply.find(" 101 ") != std::string::npos;
    }
    ~Client() { Close(); }
    // May be called more than once: m_Fd goes back to -1, so the destructor doesn't close a
    // descriptor number that may belong to another socket by then.
    void Close()
    {
        if (m_Fd >= 0)
            close(m_Fd);
        m_Fd = -1;
    }
    void SendFrame(const std::vector<uint8_t>& payload, uint8_t opcode = 2) { SendBytes(Frame(payload, opcode)); }
    // The bytes go out as they are, so one call can carry several frames or a piece of one.
    // MSG_NOSIGNAL matters because the host may already have closed the connection, and SIGPIPE
    // would end the whole test program.
    void SendBytes(const std::vector<uint8_t>& bytes) { send(m_Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // A masked client frame; without fin more continuation frames follow.
    static std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload, uint8_t opcode = 2, bool fin = true)
    {
        // The top bit marks the last frame of a message and the low four bits hold the opcode:
        // 0x82 is a whole binary message, 0x02 the first part of one, 0x00 a middle part and 0x80
        // the last.
        std::vector<uint8_t> frame{uint8_t((fin ? 0x80 : 0) | opcode)};
        const size_t n = payload.size();
        // In the second byte 0x80 says that a mask follows. Lengths below 126 fit beside it;
        // longer ones put 126 there and the length in two bytes, high byte first: 300 becomes 0xFE
        // 0x01 0x2C. There is no 64-bit form here, so a payload must stay within 65535 bytes.
        if (n < 126)
            frame.push_back(uint8_t(0x80 | n));
        else
        {
            frame.push_back(0x80 | 126);
            frame.push_back(uint8_t(n >> 8));
            frame.push_back(uint8_t(n));
        }
        // The key's value is of no importance, but it must be sent ahead of the payload, as the
        // host needs it to undo the XOR. With this key a channel byte of 1 travels as 0x13.
        const uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
        frame.insert(frame.end(), mask, mask + 4);
        for (size_t i = 0; i < n; ++i)
            frame.push_back(uint8_t(payload[i] ^ mask[i % 4]));
        return frame;
    }
    // The next data frame's payload; false on close, end or time-out.
    bool ReadFrame(std::vector<uint8_t>& payload, int timeoutMs = 5000)
    {
        // Frames that are neither binary nor a close, such as the host's pings, are read in full
        // and passed over, which keeps the stream aligned on the next header. The time-out starts
        // again for each frame.
        for (;;)
        {
            pollfd pfd{m_Fd, POLLIN, 0};
            if (poll(&pfd, 1, timeoutMs) != 1)
                return false;
            uint8_t head[2];
            if (!ReadExact(head, 2))
                return false;
            // Drops the mask bit and keeps the seven-bit length. Server frames carry no mask, so
            // the payload follows straight after the length and needs no XOR.
            uint64_t n = head[1] & 0x7F;
            if (n == 126)
            {
                uint8_t b[2];
                if (!ReadExact(b, 2))
                    return false;
                n = (uint64_t(b[0]) << 8) | b[1];
            }
            else if (n == 127)
                return false;
            // The caller's vector is overwritten by each frame read, passed over or not, so its
            // content means something only after a true result.
            payload.assign(size_t(n), 0);
            if (n != 0 && !ReadExact(payload.data(), size_t(n)))
                return false;
            const uint8_t opcode = head[0] & 0x0F;
            if (opcode == 8)
                return false;
            if (opcode == 2)
                return true;
        }
    }
    // A client frame sent without a mask, as RFC 6455 forbids.
    static std::vector<uint8_t> UnmaskedFrame(const std::vector<uint8_t>& payload, uint8_t opcode = 2)
    {
        // The same header as in Frame, but without 0x80 in the second byte and without the four
        // key bytes; 300 bytes start with 0x82 0x7E 0x01 0x2C.
        std::vector<uint8_t> frame{uint8_t(0x80 | opcode)};
        const size_t n = payload.size();
        if (n < 126)
            frame.push_back(uint8_t(n));
        else
        {
            frame.push_back(126);
            frame.push_back(uint8_t(n >> 8));
            frame.push_back(uint8_t(n));
        }
        frame.insert(frame.end(), payload.begin(), payload.end());
        return frame;
    }
    // The status of the server's close frame (data frames before it are
    // passed over); 0 for an end without one, -1 for none in time.
    int CloseStatus(int timeoutMs = 5000)
    {
        // Parses headers as ReadFrame does, but keeps the close frame's payload, where the status
        // is. An end of the stream at any point inside a frame gives 0, and the time-out counts
        // anew for each frame.
        for (;;)
        {
            pollfd pfd{m_Fd, POLLIN, 0};
            if (poll(&pfd, 1, timeoutMs) != 1)
                return -1;
            uint8_t head[2];
            if (!ReadExact(head, 2))
                return 0;
            uint64_t n = head[1] & 0x7F;
            if (n == 126)
            {
                uint8_t b[2];
                if (!ReadExact(b, 2))
                    return 0;
                n = (uint64_t(b[0]) << 8) | b[1];
            }
            else if (n == 127)
                return 0;
            std::vector<uint8_t> payload(size_t(n), 0);
            if (n != 0 && !ReadExact(payload.data(), size_t(n)))
                return 0;
            // The status is the first two payload bytes, high byte first: 0x03 0xEA gives 3 * 256
            // + 234 = 1002. A close frame may also come without a status, which gives 0.
            if ((head[0] & 0x0F) == 8)
                return payload.size() >= 2 ? (payload[0] << 8) | payload[1] : 0;
        }
    }
    // Whether the server closed the connection (a close frame or the end).
    bool Closed(int timeoutMs = 5000)
    {
        std::vector<uint8_t> payload;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end)
            if (!ReadFrame(payload, timeoutMs))
                return true;
        return false;
    }
    bool upgraded = false;

private:
    // TCP may hand over fewer bytes than asked for, so this goes on until n bytes are there. It
    // blocks without a time limit; the poll in its callers covers just the wait for a frame's
    // first byte. False means the end or an error, and the bytes read until then are lost to the
    // caller.
    bool ReadExact(void* into, size_t n)
    {
        uint8_t* at = static_cast<uint8_t*>(into);
        while (n > 0)
        {
            const ssize_t got = recv(m_Fd, at, n, 0);
            if (got <= 0)
                return false;
            at += got;
            n -= size_t(got);
        }
        return true;
    }
    int m_Fd = -1;
};

// One result of TransportLibrary::Receive, with its own copy of the message. The channel has a
// field of its own, so bytes holds the message without the channel byte that leads the frame's
// payload.
struct Event
{
    TransportEventType type;
    int host;
    uint16_t connection;
    uint8_t channel;
    uint8_t error;
    std::vector<uint8_t> bytes;
};

// A transport library with one web socket host on a free loopback port. The constructor asserts
// nothing: id holds what AddWsHost returned, and a test that depends on the host being there
// compares it or sees its client fail to upgrade.
class WsFixture
{
public:
    // Frames name channels 0 to channels - 1; others close the connection.
    explicit WsFixture(uint16_t connections = 4, uint32_t pingTimeout = 500, uint32_t disconnectTimeout = 2000,
                       uint32_t channels = 8)
    {
        GlobalConfig global;
        global.m_ThreadAwakeTimeout = 1;
        library.reset(new TransportLibrary(&global));
        ConnectionConfig config;
        for (uint32_t i = 0; i < channels; ++i)
            config.AddChannel(kQosReliable);
        config.m_PingTimeout = pingTimeout;
        config.m_DisconnectTimeout = disconnectTimeout;
        port = FreeTcpPort();
        id = library->AddWsHost(HostTopology(config, connections), "127.0.0.1", port);
    }
    // Polls Receive, which doesn't wait for an event here, and sleeps a millisecond between tries.
    // It takes a single event off the queue per call, so tests can check the exact order. On a
    // time-out the event keeps its former content.
    bool Next(Event& event, int timeoutMs = 5000)
    {
        std::vector<uint8_t> buffer(4096);
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end)
        {
            int host = -1, size = 0;
            uint16_t connection = 0;
            uint8_t channel = 0, error = kTransportOk;
            const TransportEventType type =
                library->Receive(host, connection, channel, buffer.data(), int(buffer.size()), size, error);
            if (type != kEventNone)
            {
                // Copies just the size bytes Receive reported, as the buffer is longer than the
                // message and ends with this call.
                event = Event{type,    host,  connection,
                              channel, error, std::vector<uint8_t>(buffer.begin(), buffer.begin() + size)};
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    std::unique_ptr<TransportLibrary> library;
    uint16_t port = 0;
    int id = -1;
};

// A topology for four connections leaves three ids, 1 to 3, for clients. The test fills them, then
// frees the middle one to see that it is given out again.
TEST(WebSocketHost, IdsOneToThreeWithFourConnectionsAndAFreedIdIsReused)
{
    WsFixture ws(4);
    ASSERT_EQ(ws.id, kWebSocketHostId);
    // The library takes a single web socket host at a time. The second gets a free port of its
    // own, so that the refusal can't come from a port already in use.
    EXPECT_EQ(ws.library->AddWsHost(HostTopology(ConnectionConfig(), 4), "127.0.0.1", FreeTcpPort()), -1);
    // Held by pointer because a Client owns its descriptor: a copy made when the vector grows
    // would close the socket the original still uses.
    std::vector<std::unique_ptr<Client>> clients;
    for (uint16_t expected = 1; expected <= 3; ++expected)
    {
        clients.emplace_back(new Client(ws.port));
        ASSERT_TRUE(clients.back()->upgraded);
        Event event{};
        ASSERT_TRUE(ws.Next(event));
        EXPECT_EQ(event.type, kEventConnect);
        EXPECT_EQ(event.host, kWebSocketHostId);
        EXPECT_EQ(event.connection, expected);
    }
    Client fourth(ws.port);
    EXPECT_TRUE(fourth.Closed()) << "no id is left for a fourth";
    clients[1]->Close();
    Event event{};
    ASSERT_TRUE(ws.Next(event));
    EXPECT_EQ(event.type, kEventDisconnect);
    EXPECT_EQ(event.connection, 2);
    // Ids 1 and 3 are still held at this point and the disconnect of 2 has been read, so 2 is the
    // one id that can be given out.
    Client again(ws.port);
    ASSERT_TRUE(again.upgraded);
    ASSERT_TRUE(ws.Next(event));
    EXPECT_EQ(event.type, kEventConnect);
    EXPECT_EQ(event.connection, 2) << "the freed id";
}

// What RFC 6455 and the host's configuration refuse: a handshake of
// another version than 13 (or none) is not upgraded and raises no event; a
// frame for a channel the configuration lacks closes the connection, with
// its disconnect event and no data.
TEST(WebSocketHost, HandshakesOfOtherVersionsAndFramesForMissingChannelsAreRefused)
{
    // Five channels, 0 to 4, which makes 4 the last one the host accepts and 5 the first it must
    // refuse.
    WsFixture ws(4, 500, 2000, 5);
    // The cast is needed: a bare nullptr has a type of its own, and the braced list must have one
    // type for all its elements.
    for (const char* version : {"99", "8", "", static_cast<const char*>(nullptr)})
    {
        Client client(ws.port, version);
        EXPECT_FALSE(client.upgraded) << (version ? version : "no version");
    }
    Event event{};
    // One wait after all the handshakes is enough, as an event from any of them would still be in
    // the queue. It is kept short because a passing test waits the full time.
    EXPECT_FALSE(ws.Next(event, 300)) << "an event of type " << int(event.type);
    struct Case
    {
        uint8_t channel;
        bool delivered;
    };
    for (const Case& c : {Case{4, true}, Case{5, false}, Case{200, false}, Case{255, false}})
    {
        Client client(ws.port);
        ASSERT_TRUE(client.upgraded);
        ASSERT_TRUE(ws.Next(event));
        ASSERT_EQ(event.type, kEventConnect);
        const uint16_t connection = event.connection;
        client.SendFrame({c.channel, 'x'});
        if (c.delivered)
        {
            ASSERT_TRUE(ws.Next(event)) << int(c.channel);
            EXPECT_EQ(event.type, kEventData);
            EXPECT_EQ(event.channel, c.channel);
        }
        else
            EXPECT_TRUE(client.Closed()) << int(c.channel);
        // Our end of the close.
        client.Close();
        // For a refused channel this also proves that no data was delivered, since a data event
        // would have come first. Taking the disconnect here leaves the queue empty for the next
        // case.
        ASSERT_TRUE(ws.Next(event)) << int(c.channel);
        EXPECT_EQ(event.type, kEventDisconnect) << int(c.channel);
        EXPECT_EQ(event.connection, connection);
    }
}

// RFC 6455: a client frame without a mask closes the connection with a
// protocol error (1002). What came masked before it is still delivered;
// the unmasked frame never is, whatever its kind or length.
TEST(WebSocketHost, AnUnmaskedClientFrameClosesTheConnectionWithAProtocolError)
{
    WsFixture ws;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool maskedFirst;
    };
    // Longer than 125 bytes, so that the frame needs the 16-bit length form.
    const std::vector<uint8_t> longPayload(300, 2);
    const std::vector<Case> cases = {
        {"a data frame", Client::UnmaskedFrame({1, 'u'}), false},
        {"an empty data frame", Client::UnmaskedFrame({}), false},
        {"a ping", Client::UnmaskedFrame({'p'}, 9), false},
        {"a frame with a 16-bit length", Client::UnmaskedFrame(longPayload), false},
        {"a frame behind a masked one in the same write", Client::UnmaskedFrame({1, 'u'}), true},
    };
    for (const Case& c : cases)
    {
        Client client(ws.port);
        ASSERT_TRUE(client.upgraded) << c.what;
        Event event{};
        ASSERT_TRUE(ws.Next(event)) << c.what;
        ASSERT_EQ(event.type, kEventConnect) << c.what;
        const uint16_t connection = event.connection;
        // Both frames are put into one buffer and one send, so the host can find the good and the
        // bad frame in a single read and has to separate them itself.
        std::vector<uint8_t> bytes = c.maskedFirst ? Client::Frame({3, 'o', 'k'}) : std::vector<uint8_t>();
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        client.SendBytes(bytes);
        EXPECT_EQ(client.CloseStatus(), 1002) << c.what;
        if (c.maskedFirst)
        {
            ASSERT_TRUE(ws.Next(event)) << c.what;
            EXPECT_EQ(event.type, kEventData) << c.what;
            EXPECT_EQ(event.channel, 3) << c.what;
            EXPECT_EQ(event.bytes, (std::vector<uint8_t>{'o', 'k'})) << c.what;
        }
        // The disconnect has to be the very next event; data from the unmasked frame would show up
        // here instead.
        ASSERT_TRUE(ws.Next(event)) << c.what;
        EXPECT_EQ(event.type, kEventDisconnect) << c.what << ": no data from the unmasked frame";
        EXPECT_EQ(event.connection, connection) << c.what;
    }
    // The host goes on serving masked clients.
    Client client(ws.port);
    ASSERT_TRUE(client.upgraded);
    Event event{};
    ASSERT_TRUE(ws.Next(event));
    ASSERT_EQ(event.type, kEventConnect);
    client.SendFrame({2, 'z'});
    ASSERT_TRUE(ws.Next(event));
    EXPECT_EQ(event.type, kEventData);
    EXPECT_EQ(event.bytes, (std::vector<uint8_t>{'z'}));
}

// The scanner finds each frame's header whatever pieces the stream comes
// in: it stops at the unmasked frame and passes everything before it.
TEST(WebSocketFrameScanner, StopsAtTheUnmaskedFrameInPiecesOfEverySize)
{
    // The stream starts with an HTTP request because a scanner sees the connection from its first
    // byte and must find the blank line before it looks for frames.
    std::vector<uint8_t> stream;
    const std::string upgrade = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    stream.insert(stream.end(), upgrade.begin(), upgrade.end());
    // The sizes cover the three length forms at their edges: 0 and 125 fit the seven bits, 126 is
    // the first to need 16 bits, and 70000 needs 64.
    for (size_t n : {size_t(0), size_t(125), size_t(126), size_t(70000)})
    {
        std::vector<uint8_t> frame{0x82};
        if (n < 126)
            frame.push_back(uint8_t(0x80 | n));
        else if (n < 65536)
        {
            frame.insert(frame.end(), {0x80 | 126, uint8_t(n >> 8), uint8_t(n)});
        }
        else
        {
            frame.push_back(0x80 | 127);
            // Eight length bytes, highest first: 70000 is 0x11170, so five zero bytes come first,
            // then 0x01 0x11 0x70.
            for (int shift = 56; shift >= 0; shift -= 8)
                frame.push_back(uint8_t(uint64_t(n) >> shift));
        }
        frame.insert(frame.end(), {1, 2, 3, 4});
        // Payload bytes that look like frame headers and the upgrade's end.
        for (size_t i = 0; i < n; ++i)
            frame.push_back(i % 2 == 0 ? 0x02 : '\r');
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    const size_t badAt = stream.size();
    // An unmasked frame with 'u', then a good masked one with 'm' under a zero key. The second
    // shows that the client scanner passes nothing more once it has refused, while the server
    // scanner takes both as whole frames and ends on a boundary.
    stream.insert(stream.end(), {0x82, 0x01, 'u', 0x82, 0x81, 0, 0, 0, 0, 'm'});
    // Pieces of one byte split every header at every place, and the last size gives the whole
    // stream at once; those between cut headers and payloads at changing places.
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(4096), stream.size()})
    {
        // Built with true, the scanner is expected to refuse unmasked frames; built with false, as
        // for the server's direction, it has to let the same bytes through in full.
        WebSocketFrameScanner client(true);
        WebSocketFrameScanner server(false);
        size_t passed = 0;
        for (size_t at = 0; at < stream.size(); at += piece)
        {
            const size_t n = std::min(piece, stream.size() - at);
            passed += client.Scan(stream.data() + at, n);
            EXPECT_EQ(server.Scan(stream.data() + at, n), n) << piece;
            // Holds only when a piece ends exactly at the bad frame. The bytes before it number
            // 70312, so this is checked for pieces of one and two bytes.
            if (at + n == badAt)
            {
                EXPECT_TRUE(server.AtFrameBoundary()) << piece;
            }
        }
        EXPECT_TRUE(client.RefusedUnmasked()) << piece;
        // The refused frame's first byte has gone on only when a piece
        // ended between its two header bytes.
        const bool split = (badAt + 1) % piece == 0;
        // Whether a frame is masked shows in its second byte, so a first byte that came alone has
        // been passed already. With badAt at 70312 that happens for one-byte pieces, which give
        // 70313; the other sizes give 70312.
        EXPECT_EQ(passed, badAt + (split ? 1 : 0)) << piece;
        EXPECT_TRUE(server.AtFrameBoundary()) << piece;
    }
}

TEST(WebSocketHost, FramesBothWaysAndTheLongestMessage)
{
    WsFixture ws;
    Client client(ws.port);
    ASSERT_TRUE(client.upgraded);
    Event event{};
    ASSERT_TRUE(ws.Next(event));
    ASSERT_EQ(event.type, kEventConnect);
    const uint16_t id = event.connection;
    // Three edge cases in a row: no payload at all, a channel byte alone, and a channel byte with
    // a message. The first event read must already belong to the second frame.
    client.SendFrame({});
    client.SendFrame({7});
    client.SendFrame({3, 'h', 'i'});
    ASSERT_TRUE(ws.Next(event));
    EXPECT_EQ(event.type, kEventData) << "the empty frame is ignored, the one-byte frame is an empty message";
    EXPECT_EQ(event.channel, 7);
    EXPECT_TRUE(event.bytes.empty());
    ASSERT_TRUE(ws.Next(event));
    EXPECT_EQ(event.channel, 3);
    EXPECT_EQ(event.bytes, (std::vector<uint8_t>{'h', 'i'}));
    uint8_t error = kTransportOk;
    // A send buffer also has to hold the LWS_PRE bytes that libwebsockets needs in front of a
    // payload, and the channel byte. If the room were 1000 and LWS_PRE 16, the longest message
    // would be 983 bytes.
    const int longest = int(ws.library->SentMessagesBus().DataRoom()) - LWS_PRE - 1;
    std::vector<uint8_t> message(size_t(longest) + 1, 'x');
    // One byte too many is refused with an error and nothing is sent: the next frame the client
    // reads is the one of exactly the longest length.
    EXPECT_FALSE(ws.library->Send(kWebSocketHostId, id, 5, message.data(), longest + 1, error));
    EXPECT_EQ(error, kTransportMessageTooLong);
    ASSERT_TRUE(ws.library->Send(kWebSocketHostId, id, 5, message.data(), longest, error));
    std::vector<uint8_t> frame;
    ASSERT_TRUE(client.ReadFrame(frame));
    ASSERT_EQ(frame.size(), size_t(longest) + 1);
    EXPECT_EQ(frame[0], 5);
    EXPECT_EQ(frame[1], 'x');
    // The user's disconnect closes it, and a send after that is refused.
    ASSERT_TRUE(ws.library->Disconnect(kWebSocketHostId, id, error));
    EXPECT_TRUE(client.Closed());
    ASSERT_TRUE(ws.Next(event));
    EXPECT_EQ(event.type, kEventDisconnect);
    EXPECT_FALSE(ws.library->Send(kWebSocketHostId, id, 0, "x", 1, error));
    EXPECT_EQ(error, kTransportBadConnection);
}

TEST(WebSocketHost, ASilentClientTimesOut)
{
    // Shorter times than the fixture's defaults keep the test quick. The client's socket stays
    // open throughout, so the disconnect has to come from the host's own time-out.
    WsFixture ws(4, 100, 300);
    Client client(ws.port);
    ASSERT_TRUE(client.upgraded);
    Event event{};
    ASSERT_TRUE(ws.Next(event));
    ASSERT_EQ(event.type, kEventConnect);
    // The client reads nothing and answers no ping.
    ASSERT_TRUE(ws.Next(event, 5000));
    EXPECT_EQ(event.type, kEventDisconnect);
}

// Goes through two reactor models. The second AddWsHost succeeds only if RemoveHost has really
// given up the host, as a library refuses a second one beside the first. The library is then
// destroyed with that host still in place.
TEST(WebSocketHost, RemoveStopsItAndAnotherCanStart)
{
    for (uint8_t model : {uint8_t(0), uint8_t(2)})
    {
        GlobalConfig global;
        global.m_ThreadAwakeTimeout = 1;
        global.m_ReactorModel = model;
        TransportLibrary library(&global);
        ConnectionConfig config;
        config.AddChannel(kQosReliable);
        ASSERT_EQ(library.AddWsHost(HostTopology(config, 2), "127.0.0.1", FreeTcpPort()), kWebSocketHostId);
        EXPECT_TRUE(library.RemoveHost(kWebSocketHostId)) << int(model);
        EXPECT_EQ(library.WsHost(), nullptr);
        EXPECT_EQ(library.AddWsHost(HostTopology(config, 2), "127.0.0.1", FreeTcpPort()), kWebSocketHostId);
    }
}
} // namespace

namespace
{
// A libwebsockets client on the "queltgame" protocol: it sends one frame
// once connected and keeps the first frame it receives.
struct LwsClient
{
    // libwebsockets calls this from inside Service, on the test's own thread, so the fields need
    // no lock. The object comes back through the opaque pointer set in the constructor; it is null
    // for calls that don't belong to this connection. Returning 0 keeps the connection open.
    static int Callback(lws* connection, lws_callback_reasons reason, void*, void* in, size_t length)
    {
        LwsClient* self = static_cast<LwsClient*>(lws_get_opaque_user_data(connection));
        if (self == nullptr)
            return 0;
        switch (reason)
        {
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            self->established = true;
            // libwebsockets wants writes made from the writable callback, so this asks for one
            // instead of writing here.
            lws_callback_on_writable(connection);
            break;
        case LWS_CALLBACK_CLIENT_WRITEABLE:
            if (!self->sent)
            {
                // lws_write puts the frame header into the LWS_PRE bytes in front of the pointer
                // it is given, so that space must belong to the same buffer. It also does the
                // masking a client owes.
                std::vector<uint8_t> frame(LWS_PRE);
                frame.insert(frame.end(), self->outgoing.begin(), self->outgoing.end());
                lws_write(connection, frame.data() + LWS_PRE, self->outgoing.size(), LWS_WRITE_BINARY);
                self->sent = true;
            }
            break;
        case LWS_CALLBACK_CLIENT_RECEIVE:
            if (self->received.empty())
                self->received.assign(static_cast<uint8_t*>(in), static_cast<uint8_t*>(in) + length);
            break;
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        case LWS_CALLBACK_CLIENT_CLOSED:
            self->closed = true;
            break;
        default:
            break;
        }
        return 0;
    }
    LwsClient(uint16_t port, std::vector<uint8_t> frame) : outgoing(std::move(frame))
    {
        // Static because the context keeps the pointer to this table for as long as it lives. The
        // entry with a null name ends the table.
        static lws_protocols protocols[] = {{"queltgame", &LwsClient::Callback, 0, 0, 0, nullptr, 0},
                                            {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
        lws_context_creation_info info;
        std::memset(&info, 0, sizeof(info));
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = protocols;
        // With -1 libwebsockets leaves the process's group and user as they are; the zero from
        // memset would name root.
        info.gid = -1;
        info.uid = -1;
        context = lws_create_context(&info);
        lws_client_connect_info connect;
        std::memset(&connect, 0, sizeof(connect));
        connect.context = context;
        connect.address = "127.0.0.1";
        connect.port = port;
        connect.path = "/";
        connect.host = "127.0.0.1";
        connect.origin = "127.0.0.1";
        connect.protocol = "queltgame";
        // Must be set before the connect call, as callbacks may come from within it. Since the
        // context holds this address, the object must not be copied or moved.
        connect.opaque_user_data = this;
        connection = lws_client_connect_via_info(&connect);
    }
    ~LwsClient() { lws_context_destroy(context); }
    // A negative time-out handles what is ready and returns without waiting, so that the test's
    // loop gets to poll the host as well.
    void Service() { lws_service(context, -1); }
    lws_context* context = nullptr;
    lws* connection = nullptr;
    std::vector<uint8_t> outgoing;
    std::vector<uint8_t> received;
    bool established = false;
    bool sent = false;
    bool closed = false;
};

TEST(WebSocketHost, ALibwebsocketsClientTalksToIt)
{
    WsFixture ws;
    LwsClient client(ws.port, {4, 'w', 'e', 'b'});
    ASSERT_NE(client.connection, nullptr);
    std::vector<Event> events;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
    bool replied = false;
    // Client and test share one thread: each round lets the client work, then waits at most about
    // a millisecond for a host event. The reply goes out once, and the first bytes received end
    // the loop.
    while (Clock::now() < end && client.received.empty())
    {
        client.Service();
        Event event{};
        if (ws.Next(event, 1))
        {
            events.push_back(event);
            if (event.type == kEventData && !replied)
            {
                uint8_t error = kTransportOk;
                ASSERT_TRUE(ws.library->Send(kWebSocketHostId, event.connection, 9, "back", 4, error));
                replied = true;
            }
        }
    }
    // An assertion, not an expectation, because the lines below index the first two events.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].type, kEventConnect);
    EXPECT_EQ(events[1].type, kEventData);
    EXPECT_EQ(events[1].channel, 4);
    EXPECT_EQ(events[1].bytes, (std::vector<uint8_t>{'w', 'e', 'b'}));
    EXPECT_EQ(client.received, (std::vector<uint8_t>{9, 'b', 'a', 'c', 'k'}));
}
} // namespace

namespace websocket_joining
{
// Builds a frame payload whose first byte is the channel: Bytes(2, 3, 'y') gives {2, 'y', 'y'}. A
// count of 0 gives an empty vector, without a channel.
std::vector<uint8_t> Bytes(uint8_t channel, size_t count, uint8_t fill)
{
    std::vector<uint8_t> bytes(count, fill);
    if (!bytes.empty())
        bytes[0] = channel;
    return bytes;
}

std::vector<uint8_t> Joined(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    std::vector<uint8_t> joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

TEST(WebSocketHost, MessagesThatArriveInPartsAreJoinedAndOnesPastABufferDropped)
{
    WsFixture ws;
    // The channel byte is not part of the stored message, so a payload of room + 1 bytes just fits
    // and one of room + 2 is too long.
    const size_t room = ws.library->ReceivedMessagesBus().DataRoom();
    struct Case
    {
        const char* name;
        std::vector<std::vector<uint8_t>> writes;
        // Channel byte and message; empty when the message is dropped.
        std::vector<uint8_t> expected;
    };
    // Eleven bytes on the wire: two of header, four of mask, five of payload. The cut at 8 below
    // leaves the first write with the header, the mask, the channel byte and 'a', and the second
    // with the rest.
    const std::vector<uint8_t> whole = Client::Frame({6, 'a', 'b', 'c', 'd'});
    // A continuation frame has no channel byte of its own, so its first byte is message data. In
    // the longest case 100 and room + 1 - 100 bytes add up to room + 1; the next case adds one
    // byte and is dropped whole, without closing the connection.
    const std::vector<Case> cases = {
        {"continuation frames",
         {Client::Frame({6, 'a', 'b'}, 2, false), Client::Frame({'c'}, 0, false), Client::Frame({'d'}, 0, true)},
         {6, 'a', 'b', 'c', 'd'}},
        {"one frame in two writes",
         {std::vector<uint8_t>(whole.begin(), whole.begin() + 8), std::vector<uint8_t>(whole.begin() + 8, whole.end())},
         {6, 'a', 'b', 'c', 'd'}},
        {"the longest in two frames",
         {Client::Frame(Bytes(2, 100, 'y'), 2, false), Client::Frame(Bytes('y', room + 1 - 100, 'y'), 0, true)},
         Bytes(2, room + 1, 'y')},
        {"one byte past the buffer in two frames",
         {Client::Frame(Bytes(2, 100, 'y'), 2, false), Client::Frame(Bytes('y', room + 2 - 100, 'y'), 0, true)},
         {}},
        {"past the buffer in one frame", {Client::Frame(Bytes(2, room + 2, 'y'))}, {}},
    };
    Client client(ws.port);
    ASSERT_TRUE(client.upgraded);
    Event event{};
    ASSERT_TRUE(ws.Next(event));
    ASSERT_EQ(event.type, kEventConnect);
    for (const Case& c : cases)
    {
        for (const std::vector<uint8_t>& bytes : c.writes)
        {
            client.SendBytes(bytes);
            // Gives the host time to read each write by itself; sent back to back, TCP could join
            // them and the partial arrival would not be tested.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A whole frame after each: nothing of the case is left over in it.
        client.SendFrame({1, 'z'});
        if (!c.expected.empty())
        {
            ASSERT_TRUE(ws.Next(event)) << c.name;
            EXPECT_EQ(event.type, kEventData) << c.name;
            EXPECT_EQ(event.channel, c.expected[0]) << c.name;
            EXPECT_EQ(Joined({event.channel}, event.bytes), c.expected) << c.name;
        }
        // For a dropped message this is the first event after it, so any part of it that was
        // delivered would fail here.
        ASSERT_TRUE(ws.Next(event)) << c.name;
        EXPECT_EQ(event.type, kEventData) << c.name;
        EXPECT_EQ(Joined({event.channel}, event.bytes), (std::vector<uint8_t>{1, 'z'})) << c.name;
    }
}

TEST(WebSocketHost, ABurstOfSendsArrivesWholeAndInOrder)
{
    WsFixture ws;
    Client client(ws.port);
    ASSERT_TRUE(client.upgraded);
    Event event{};
    ASSERT_TRUE(ws.Next(event));
    ASSERT_EQ(event.type, kEventConnect);
    const int count = 500;
    // All 500 messages are queued before the client reads one, about half a megabyte on the wire,
    // so the host has to hold what the socket won't take yet and send the rest later.
    for (int i = 0; i < count; ++i)
    {
        // The first bytes carry the full number, as the fill alone repeats after 256: message 300
        // is filled with 44, just like message 44.
        std::vector<uint8_t> message(1000, uint8_t(i));
        std::memcpy(message.data(), &i, sizeof(i));
        uint8_t error = kTransportOk;
        ASSERT_TRUE(ws.library->Send(kWebSocketHostId, event.connection, 3, message.data(), int(message.size()), error))
            << i << " error " << int(error);
    }
    for (int i = 0; i < count; ++i)
    {
        std::vector<uint8_t> frame;
        ASSERT_TRUE(client.ReadFrame(frame)) << i;
        // 1000 message bytes and the channel byte in front, which is why the number is read from
        // offset 1.
        ASSERT_EQ(frame.size(), 1001u) << i;
        EXPECT_EQ(frame[0], 3);
        int number = -1;
        std::memcpy(&number, frame.data() + 1, sizeof(number));
        ASSERT_EQ(number, i);
        // The last byte still has this message's fill, so the end wasn't cut off or mixed with a
        // neighbour's.
        EXPECT_EQ(frame.back(), uint8_t(i));
    }
}
} // namespace websocket_joining
