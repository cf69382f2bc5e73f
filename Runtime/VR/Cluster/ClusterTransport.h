#pragma once
// The cluster's own transport: each node runs a private transport library
// (its own network thread, woken every millisecond) with one host. Channel 0
// carries the master's start and channel 1 the slaves' hellos and acks,
// both reliable and sequenced; channel 2 the frame states, unreliable with
// fragments. Every message carries the tag of the cluster's shared secret
// (ClusterFrameState.h): the master takes a connection as a slave only once
// its hello proves the secret, and a slave hears only its master's
// connection.
// Every wait has a time-out and sleeps between polls. Transport errors are
// logged as "<step> QNET Error code: <code>". Main thread.

#include "Runtime/VR/Cluster/ClusterAddress.h"

#include "Runtime/Transport/TransportLibrary.h"

#include <cstdint>
#include <string>
#include <vector>

enum ClusterChannel : uint8_t
{
    kClusterStartChannel = 0,
    kClusterAckChannel = 1,
    kClusterStateChannel = 2,
};

class ClusterTransport
{
public:
    ClusterTransport();
    virtual ~ClusterTransport();
    ClusterTransport(const ClusterTransport&) = delete;
    ClusterTransport& operator=(const ClusterTransport&) = delete;

    int GetHostId() const { return m_HostId; }
    const std::string& GetSecret() const { return m_Secret; }
    // The transport's clock in milliseconds.
    uint32_t Now() const;
    // The port the host listens on, 0 without a host (tests).
    uint16_t GetLocalPort() const;

protected:
    // Opens the host on a cluster address for that many connections; -1,
    // logged, for an address that does not parse or a host that fails.
    int OpenSocket(const char* address, uint16_t maxConnections);
    void LogError(const char* step, uint8_t error) const;

    TransportLibrary* m_Library;
    int m_HostId = -1;
    std::string m_Secret;
};

class ClusterMasterTransport : public ClusterTransport
{
public:
    ClusterMasterTransport(const char* address, int nodeCount, const std::string& secret);

    // Takes connections until count are subscribed or the time-out passes;
    // a connection that drops before the start leaves the list. Whether
    // all came.
    bool WaitForSubscribers(int count, uint32_t timeoutMs);
    void SendStart();
    // The message to every subscriber in order.
    void Publish(const std::vector<uint8_t>& message);
    // Until every subscriber acked the frame or the time-out passed; then
    // the ones that did not answer are dropped for good (logged).
    void WaitForAcks(uint32_t frame, uint32_t timeoutMs);

    const std::vector<uint16_t>& GetSubscribers() const { return m_Subscribers; }

private:
    // One event; a message longer than a hello or an ack is taken and
    // dropped.
    TransportEventType ReceiveSmall(uint16_t& connection, uint8_t& channel, uint8_t* buffer, int size, int& received,
                                    uint8_t& error);
    // Logged and disconnected.
    void Refuse(uint16_t connection, const char* fault);

    std::vector<uint16_t> m_Subscribers;
    // Connected, not yet proven.
    std::vector<uint16_t> m_Pending;
};

class ClusterSlaveTransport : public ClusterTransport
{
public:
    // The master's address must parse and hold at most 127 characters;
    // otherwise the slave has nothing to connect to (logged).
    ClusterSlaveTransport(const char* listenAddress, const char* masterAddress, const std::string& secret);

    bool Subscribe();
    // Sends the hello once connected, then waits until the master's start
    // message arrives on its connection; false
    // after the time-out or when the master drops.
    bool WaitForStart(uint32_t timeoutMs);
    // The next frame state of the master's connection with a frame number
    // above lastFrame, its payload in out; false after the time-out or when
    // the master drops. Messages of any other connection, channel or form
    // are refused (logged) and the wait goes on.
    bool ReceiveSyncData(uint32_t lastFrame, uint32_t timeoutMs, uint32_t& frame, std::vector<uint8_t>& out);
    void SendAck(uint32_t frame);
    void Unsubscribe();

    bool HasMasterAddress() const { return m_HasMasterAddress; }
    uint16_t GetConnectionId() const { return m_ConnectionId; }
    // The receive buffer's size: 64 bytes at first, 10 % above the largest
    // state since, never above the largest message.
    size_t GetReceiveBufferSize() const { return m_Buffer.size(); }

private:
    // Grows the buffer to 10 % above a waiting message; false, logged, past
    // the largest message.
    bool GrowBuffer(int needed);
    // One receive into the buffer, grown and tried again for a message too
    // long for it; a failed receive is logged with `failure`. False when the
    // wait must end: the buffer cannot grow or the host is gone.
    bool ReceiveIntoBuffer(const char* failure, TransportEventType& event, uint16_t& connection, uint8_t& channel,
                           int& received);

    ClusterAddress m_Master;
    bool m_HasMasterAddress = false;
    uint16_t m_ConnectionId = 0;
    bool m_Connected = false;
    std::vector<uint8_t> m_Buffer;
    // A state that came before the start message.
    bool m_HasPending = false;
    uint32_t m_PendingFrame = 0;
    std::vector<uint8_t> m_Pending;
};

// The connection configuration and topology every cluster host uses.
class HostTopology;
HostTopology MakeClusterHostTopology(uint16_t maxConnections);
