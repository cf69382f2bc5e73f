// Web socket payloads from a connected client into the transport's web
// socket host: each message's channel byte and bytes, in one frame or in
// continuation frames, past a buffer or empty, for channels the host has
// and has not. Byte 0: bit k set sends message k as two frames; then
// messages, each behind a length byte (0: the rest of the input). After
// them a marker frame on channel 0, which the host must deliver, closes
// the input; a connection the host closed is opened again for the next.
#include "Runtime/Transport/TransportLibrary.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
struct Session
{
    std::unique_ptr<TransportLibrary> library;
    uint16_t port = 0;
    int fd = -1;
    uint32_t marker = 0;

    Session()
    {
        GlobalConfig global;
        global.m_ThreadAwakeTimeout = 1;
        library.reset(new TransportLibrary(&global));
        ConnectionConfig config;
        for (int i = 0; i < 5; ++i)
            config.AddChannel(kQosReliable);
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt)
        {
            const uint16_t candidate = FreePort();
            if (library->AddWsHost(HostTopology(config, 4), "127.0.0.1", candidate) == kWebSocketHostId)
                port = candidate;
        }
    }
    static uint16_t FreePort()
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t n = sizeof(a);
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
        close(s);
        return ntohs(a.sin_port);
    }
    bool Open()
    {
        if (fd >= 0)
            return true;
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0)
            return Drop();
        const char request[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                               "Sec-WebSocket-Protocol: queltgame\r\n\r\n";
        send(fd, request, sizeof(request) - 1, MSG_NOSIGNAL);
        std::vector<char> reply;
        char c = 0;
        while (recv(fd, &c, 1, 0) == 1)
        {
            reply.push_back(c);
            if (reply.size() >= 4 && std::memcmp(reply.data() + reply.size() - 4, "\r\n\r\n", 4) == 0)
                return true;
        }
        return Drop();
    }
    bool Drop()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
        return false;
    }
    void Frame(const uint8_t* payload, size_t n, uint8_t opcode, bool fin)
    {
        std::vector<uint8_t> frame{uint8_t((fin ? 0x80 : 0) | opcode)};
        if (n < 126)
            frame.push_back(uint8_t(0x80 | n));
        else
        {
            frame.push_back(0x80 | 126);
            frame.push_back(uint8_t(n >> 8));
            frame.push_back(uint8_t(n));
        }
        const uint8_t mask[4] = {0x3C, 0x5A, 0x96, 0xE1};
        frame.insert(frame.end(), mask, mask + 4);
        for (size_t i = 0; i < n; ++i)
            frame.push_back(uint8_t(payload[i] ^ mask[i % 4]));
        send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    }
    // Our end of a close the host started, at once (it would otherwise
    // wait for our answer): a close frame among what it sent, or the end.
    void ReadServerFrames()
    {
        if (fd < 0)
            return;
        uint8_t bytes[4096];
        const ssize_t n = recv(fd, bytes, sizeof(bytes), MSG_DONTWAIT);
        if (n == 0)
        {
            Drop();
            return;
        }
        for (ssize_t at = 0; at + 1 < n;)
        {
            if ((bytes[at] & 0x0F) == 8)
            {
                Drop();
                return;
            }
            size_t length = bytes[at + 1] & 0x7F;
            at += 2;
            if (length == 126)
            {
                if (at + 1 >= n)
                    return;
                length = size_t(bytes[at]) << 8 | bytes[at + 1];
                at += 2;
            }
            at += ssize_t(length);
        }
    }
    // Takes what the host delivers until the marker comes, or the
    // connection ends; false on neither within the time.
    bool DrainUntilMarker()
    {
        std::vector<uint8_t> buffer(70000);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end)
        {
            int host = -1, size = 0;
            uint16_t connection = 0;
            uint8_t channel = 0, error = kTransportOk;
            const TransportEventType type =
                library->Receive(host, connection, channel, buffer.data(), int(buffer.size()), size, error);
            if (type == kEventNone)
            {
                ReadServerFrames();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            if (type == kEventDisconnect)
                return Drop() || true;
            if (type == kEventData && channel == 0 && size == 5 && buffer[0] == 0xFE &&
                std::memcmp(buffer.data() + 1, &marker, 4) == 0)
                return true;
        }
        return false;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session session;
    if (size == 0 || session.port == 0 || !session.Open())
        return 0;
    size_t at = 1;
    for (unsigned k = 0; at < size; ++k)
    {
        size_t length = data[at++];
        if (length == 0 || length > size - at)
            length = size - at;
        if (length > 65535)
            length = 65535;
        const uint8_t* message = data + at;
        at += length;
        if (k < 8 && (data[0] >> k & 1) && length > 1)
        {
            session.Frame(message, length / 2, 2, false);
            session.Frame(message + length / 2, length - length / 2, 0, true);
        }
        else
            session.Frame(message, length, 2, true);
    }
    ++session.marker;
    uint8_t marker[6] = {0, 0xFE};
    std::memcpy(marker + 2, &session.marker, 4);
    session.Frame(marker, sizeof(marker), 2, true);
    if (!session.DrainUntilMarker())
        __builtin_trap(); // the host neither took the frames nor closed the connection
    return 0;
}
