#pragma once
// The web socket host's own listening socket. libwebsockets reads the mask
// bit of a client frame but neither checks it nor shows it, so each client's
// TCP stream passes through here into one end of a socket pair whose other
// end libwebsockets serves: the headers of the client's frames are read on
// the way, and a frame the client did not mask closes the connection with a
// protocol error (1002), as RFC 6455 asks. The network thread's alone.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Follows the frames of one direction of a web socket stream, after the HTTP
// upgrade text that ends at the first empty line.
class WebSocketFrameScanner
{
public:
    explicit WebSocketFrameScanner(bool clientToServer) : m_ClientToServer(clientToServer) {}
    // Reads bytes on; gives how many may go on, which is fewer than length
    // only when a client frame starts there unmasked (then the scanner
    // stops taking bytes).
    size_t Scan(const uint8_t* bytes, size_t length);
    // Between two frames, past the upgrade text.
    bool AtFrameBoundary() const { return m_Upgraded && m_HeaderHave == 0 && m_PayloadLeft == 0; }
    bool RefusedUnmasked() const { return m_Refused; }

private:
    bool m_ClientToServer;
    bool m_Upgraded = false;
    bool m_Refused = false;
    // How much of "\r\n\r\n" the upgrade text has ended with so far.
    uint8_t m_EndMatched = 0;
    uint8_t m_Header[14] = {};
    uint8_t m_HeaderHave = 0;
    uint8_t m_HeaderNeed = 2;
    uint64_t m_PayloadLeft = 0;
};

struct lws_context;

class WebSocketGate
{
public:
    WebSocketGate() = default;
    ~WebSocketGate();
    WebSocketGate(const WebSocketGate&) = delete;
    WebSocketGate& operator=(const WebSocketGate&) = delete;

    // Listens on address (null or empty: every interface, IPv6 with IPv4
    // beside it) and port; false when it cannot.
    bool Listen(const char* address, uint16_t port);
    // Before libwebsockets' service: new clients, and what clients sent.
    void PumpIn(lws_context* context);
    // After it: what libwebsockets wrote, ends and refusals.
    void PumpOut();
    // Refusals since the last call (for a rate-limited line).
    uint32_t TakeRefusals();

private:
    struct Pipe
    {
        int client = -1;
        int inner = -1;
        std::vector<uint8_t> toInner;
        std::vector<uint8_t> toClient;
        WebSocketFrameScanner fromClient{true};
        WebSocketFrameScanner fromServer{false};
        bool clientEnded = false;
        bool closeQueued = false;
    };
    void Accept(lws_context* context);
    void Refuse(Pipe& pipe);
    static bool Flush(int fd, std::vector<uint8_t>& bytes);
    static void CloseFd(int& fd);

    int m_Listener = -1;
    uint32_t m_Refusals = 0;
    std::vector<std::unique_ptr<Pipe>> m_Pipes;
};
