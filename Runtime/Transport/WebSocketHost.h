#pragma once
// The library's one web socket server (host id 65534) over libwebsockets:
// clients that cannot use UDP join the game with one binary frame per
// message, the channel id in its first byte. Its callbacks, service and ping
// timers run on the network thread; Send, Disconnect and Receive on the
// library's thread.

#include "Runtime/Core/Logging/LogRateLimit.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Transport/TransportConfig.h"
#include "Runtime/Transport/TransportQueues.h"
#include "Runtime/Transport/WebSocketGate.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

struct lws;
struct lws_context;
class TransportLibrary;

class WebSocketHost
{
public:
    // Null (logged) when the server cannot start.
    static WebSocketHost* Create(TransportLibrary& library, const HostTopology& topology, const char* address,
                                 uint16_t port);
    ~WebSocketHost();
    WebSocketHost(const WebSocketHost&) = delete;
    WebSocketHost& operator=(const WebSocketHost&) = delete;

    // The network thread, once per pass.
    void Service();
    // The library's thread.
    bool Send(uint16_t connectionId, uint8_t channelId, const void* bytes, int length, uint8_t& error);
    bool Disconnect(uint16_t connectionId, uint8_t& error);
    int Receive(uint16_t& connectionId, uint8_t& channelId, void* buffer, int size, int& received, uint8_t& error);

    // The stop handshake with the network thread.
    std::atomic<uint8_t> stopRequested{0};
    Semaphore stopped;

    struct Record
    {
        ListLinks links;
        lws* connection = nullptr;
        uint32_t lastActivity = 0;
        uint16_t id = 0;
        std::atomic<uint32_t> state;
        // The network thread's alone: the pieces of a message that
        // libwebsockets hands over in parts, and what waits for the socket
        // to take it.
        std::vector<uint8_t> assembly;
        bool assemblyTooLong = false;
        bool pingDue = false;
        std::deque<TransportEvent*> outgoing;
    };

    static int Callback(lws* connection, int reason, void* user, void* in, size_t length);

private:
    WebSocketHost(TransportLibrary& library, const HostTopology& topology);
    void Schedule(Record& record, uint32_t timeoutMs);
    void PostConnectionEvent(uint16_t id);
    void ReleaseEvent(TransportEvent* event);
    void ReleaseSent(TransportEvent* event);
    void DropOutgoing(Record& record);
    // The writable callback of a live connection: the due ping, then what
    // is queued, while the socket takes it.
    void Write(Record& record);

    TransportLibrary& m_Library;
    RuntimeHostTopology m_Topology;
    // Refused handshakes and frames: a line a second for each kind.
    LogRateLimit m_Refusals;
    uint32_t m_Count;
    // The free-id ring: taken at the read index on the network thread,
    // given back at the write index on the library's thread.
    std::vector<uint16_t> m_Ring;
    std::atomic<uint16_t> m_Read{0};
    std::atomic<uint16_t> m_Write{0};
    std::vector<LinkList> m_Slots;
    uint32_t m_SlotLength;
    uint32_t m_Current = 0;
    uint32_t m_NextTick;
    std::vector<std::unique_ptr<Record>> m_Records;
    lws_context* m_Context = nullptr;
    // The listening socket and each client's stream on its way to
    // libwebsockets; outlives the context, which closes its own ends first.
    WebSocketGate m_Gate;
    TransportEventBus m_Received;
    TransportEventBus m_Sent;
    TransportEvent* m_Delivering = nullptr;
    std::vector<uint8_t> m_Ping;
};
